#pragma once
// Checked weak references. An object or component shares a Lifetime with every
// Ref to it; the Lifetime outlives the object, so "the target no longer
// exists" is a test (`if (ref)`), not a crash. Dereferencing a dead Ref throws
// MissingReference, which the frame loop reports against the hook that did it.

#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

struct Lifetime {
  bool alive = true;
};
using LifeToken = std::shared_ptr<Lifetime>;

class MissingReference : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // T must offer `const LifeToken& life() const`.
  Ref(T* p) : ptr_(p), life_(p ? p->life() : nullptr) {}

  T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
  T& operator*() const { return *Checked(); }
  T* operator->() const { return Checked(); }
  explicit operator bool() const { return get() != nullptr; }

  // True when both refer to the same live target, or both are empty/dead.
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }

  void reset() {
    ptr_ = nullptr;
    life_.reset();
  }

 private:
  T* Checked() const {
    T* p = get();
    if (!p)
      throw MissingReference(ptr_ ? "the referenced object has been removed"
                                  : "the reference is not set");
    return p;
  }

  T* ptr_ = nullptr;
  std::shared_ptr<const Lifetime> life_;
};

}  // namespace engine
