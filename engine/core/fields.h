#pragma once
// Field declarations. A component lists its fields once, in Fields(v):
//
//   void Fields(engine::FieldVisitor& v) override {
//     v("speed", speed);
//     v("target", target);          // Ref<GameObject>, Ref<Transform> or Ref<SomeComponent>
//     v("waypoints", waypoints);    // std::vector<...> of any field type
//     v.Method("LoadMenu", [this] { LoadMenu(); });
//   }
//
// The same declaration serves scene loading (a writing visitor), --trace and
// the inspector (reading visitors) and button bindings (method lookup).

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// The name of a template of the scene (or an included template library).
struct TemplateRef {
  std::string name;
  explicit operator bool() const { return !name.empty(); }
};

// Type-erased access to a Ref<T> field.
class RefAccess {
 public:
  virtual GameObject* GetObject() const = 0;
  // False when the object lacks the referenced component type.
  virtual bool SetFromObject(GameObject* object) = 0;
  virtual std::string_view TargetType() const = 0;

 protected:
  ~RefAccess() = default;
};

class FieldVisitor;

class ListAccess {
 public:
  virtual size_t Size() const = 0;
  virtual void Resize(size_t n) = 0;
  virtual void VisitElement(size_t index, FieldVisitor& v) = 0;

 protected:
  ~ListAccess() = default;
};

// Type-erased access to a plain struct that declares its own Fields(v).
class StructAccess {
 public:
  virtual void VisitFields(FieldVisitor& v) = 0;

 protected:
  ~StructAccess() = default;
};

// Argument of a method bound to a control in scene data.
struct MethodArg {
  enum class Kind { None, Int, Float, String, Bool } kind = Kind::None;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool boolValue = false;

  static MethodArg Int(int v) {
    MethodArg a;
    a.kind = Kind::Int, a.intValue = v, a.floatValue = static_cast<float>(v);
    return a;
  }
  static MethodArg Float(float v) {
    MethodArg a;
    a.kind = Kind::Float, a.floatValue = v;
    return a;
  }
  static MethodArg String(std::string v) {
    MethodArg a;
    a.kind = Kind::String, a.stringValue = std::move(v);
    return a;
  }
  static MethodArg Bool(bool v) {
    MethodArg a;
    a.kind = Kind::Bool, a.boolValue = v;
    return a;
  }
};
using MethodFn = std::function<void(const MethodArg&)>;

// An operation of a scene object bound in scene data (a button's click, say):
// the object's name, optionally the component type, the method and its argument.
struct Callback {
  std::string object;
  std::string component;
  std::string method;
  MethodArg arg;
  // Resolved when the scene loads; invoking a removed target does nothing.
  MethodFn fn;
  std::shared_ptr<const Lifetime> targetLife;

  void Invoke() const {
    if (fn && targetLife && targetLife->alive) fn(arg);
  }
};

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;

  // True for visitors that write into fields (scene loading).
  virtual bool writing() const { return false; }
  virtual bool wantsMethods() const { return false; }

  virtual void Visit(std::string_view name, bool& v) = 0;
  virtual void Visit(std::string_view name, int& v) = 0;
  virtual void Visit(std::string_view name, float& v) = 0;
  virtual void Visit(std::string_view name, std::string& v) = 0;
  virtual void Visit(std::string_view name, Vec2& v) = 0;
  virtual void Visit(std::string_view name, Vec3& v) = 0;
  virtual void Visit(std::string_view name, Color& v) = 0;
  virtual void Visit(std::string_view name, LayerMask& v) = 0;
  virtual void Visit(std::string_view name, TemplateRef& v) = 0;
  virtual void Visit(std::string_view name, RefAccess& v) = 0;
  virtual void Visit(std::string_view name, ListAccess& v) = 0;
  virtual void Visit(std::string_view name, Callback& v) = 0;
  virtual void Visit(std::string_view name, StructAccess& v) = 0;
  virtual void VisitMethod(std::string_view, MethodFn) {}
  // Writing visitors report a value that does not fit its field here.
  virtual void Invalid(std::string_view name, std::string_view why) { (void)name, (void)why; }

  template <class T>
  void operator()(std::string_view name, T& field);

  // A field computed by getter and setter (a body's velocity, say).
  template <class T, class Get, class Set>
  void Property(std::string_view name, Get&& get, Set&& set) {
    T value = get();
    Visit(name, value);
    if (writing()) set(value);
  }

  // An enum shown and stored as one of the given names.
  template <class E>
  void Enum(std::string_view name, E& value,
            std::initializer_list<std::pair<std::string_view, E>> names) {
    std::string text;
    for (auto& [n, e] : names)
      if (e == value) text = n;
    Visit(name, text);
    if (!writing()) return;
    for (auto& [n, e] : names)
      if (n == text) return void(value = e);
    Invalid(name, "unknown value \"" + text + "\"");
  }

  template <class F>
  void Method(std::string_view name, F&& fn) {
    if (!wantsMethods()) return;
    if constexpr (std::is_invocable_v<F>) {
      VisitMethod(name, [f = std::forward<F>(fn)](const MethodArg&) { f(); });
    } else if constexpr (std::is_invocable_v<F, int>) {
      VisitMethod(name, [f = std::forward<F>(fn)](const MethodArg& a) { f(a.intValue); });
    } else if constexpr (std::is_invocable_v<F, float>) {
      VisitMethod(name, [f = std::forward<F>(fn)](const MethodArg& a) { f(a.floatValue); });
    } else if constexpr (std::is_invocable_v<F, bool>) {
      VisitMethod(name, [f = std::forward<F>(fn)](const MethodArg& a) { f(a.boolValue); });
    } else {
      VisitMethod(name, [f = std::forward<F>(fn)](const MethodArg& a) { f(a.stringValue); });
    }
  }
};

namespace detail {

template <class T>
std::string_view RefTypeName() {
  if constexpr (std::is_same_v<T, GameObject>)
    return "GameObject";
  else if constexpr (std::is_same_v<T, Transform>)
    return "Transform";
  else
    return T::kTypeName;
}

template <class T>
class RefAdapter final : public RefAccess {
 public:
  explicit RefAdapter(Ref<T>& r) : ref_(r) {}
  GameObject* GetObject() const override {
    T* t = ref_.get();
    if (!t) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>)
      return t;
    else
      return &t->gameObject();
  }
  bool SetFromObject(GameObject* o) override {
    if (!o) return ref_.reset(), true;
    if constexpr (std::is_same_v<T, GameObject>)
      ref_ = o;
    else if constexpr (std::is_same_v<T, Transform>)
      ref_ = &o->transform();
    else {
      T* c = o->GetComponent<T>();
      if (!c) return false;
      ref_ = c;
    }
    return true;
  }
  std::string_view TargetType() const override { return RefTypeName<T>(); }

 private:
  Ref<T>& ref_;
};

template <class E>
class ListAdapter final : public ListAccess {
 public:
  explicit ListAdapter(std::vector<E>& v) : v_(v) {}
  size_t Size() const override { return v_.size(); }
  void Resize(size_t n) override { v_.resize(n); }
  void VisitElement(size_t i, FieldVisitor& visitor) override { visitor("", v_[i]); }

 private:
  std::vector<E>& v_;
};

template <class T>
class StructAdapter final : public StructAccess {
 public:
  explicit StructAdapter(T& s) : s_(s) {}
  void VisitFields(FieldVisitor& v) override { s_.Fields(v); }

 private:
  T& s_;
};

template <class T>
concept FieldStruct = requires(T& t, FieldVisitor& v) {
  t.Fields(v);
}
&&!std::is_base_of_v<Component, T>;

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

}  // namespace detail

template <class T>
void FieldVisitor::operator()(std::string_view name, T& field) {
  if constexpr (detail::IsRef<T>::value) {
    detail::RefAdapter adapter(field);
    Visit(name, static_cast<RefAccess&>(adapter));
  } else if constexpr (detail::IsVector<T>::value) {
    detail::ListAdapter adapter(field);
    Visit(name, static_cast<ListAccess&>(adapter));
  } else if constexpr (detail::FieldStruct<T>) {
    detail::StructAdapter adapter(field);
    Visit(name, static_cast<StructAccess&>(adapter));
  } else {
    Visit(name, field);
  }
}

}  // namespace engine
