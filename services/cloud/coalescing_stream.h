#pragma once
// The layer under the server's WebSocket: what is written while a socket
// write is under way is gathered and sent with the next one, so the answers
// to pipelined requests leave in a few system calls instead of one each.
// A write completes once its bytes are gathered, unless more than
// `kMaxGatheredBytes` wait: then it completes when they have gone. A
// teardown (after the closing frame) waits until everything has gone.
//
// Single-threaded: every call on the executor of the socket's own
// io_context, which is how the server runs each connection. Included by
// server.cpp only.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace skyduel::cloud {

template <class Next>
class CoalescingStream {
 public:
  using executor_type = typename Next::executor_type;
  using next_layer_type = Next;
  static constexpr std::size_t kMaxGatheredBytes = 256 * 1024;

  template <class... Args>
  explicit CoalescingStream(Args&&... args)
      : state_(std::make_shared<State>(std::forward<Args>(args)...)) {}

  executor_type get_executor() { return state_->next.get_executor(); }
  Next& next_layer() { return state_->next; }
  const Next& next_layer() const { return state_->next; }

  template <class Buffers, class Handler>
  void async_read_some(const Buffers& buffers, Handler&& handler) {
    state_->next.async_read_some(buffers, std::forward<Handler>(handler));
  }

  template <class Buffers, class Handler>
  void async_write_some(const Buffers& buffers, Handler&& handler) {
    State& s = *state_;
    const std::size_t n = boost::asio::buffer_size(buffers);
    if (s.error) {
      s.Post(Job::Of(std::forward<Handler>(handler)), s.error, 0);
      return;
    }
    const std::size_t at = s.gathered.size();
    s.gathered.resize(at + n);
    boost::asio::buffer_copy(boost::asio::buffer(s.gathered.data() + at, n), buffers);
    s.Send();
    if (s.Waiting() <= kMaxGatheredBytes)
      s.Post(Job::Of(std::forward<Handler>(handler)), {}, n);
    else
      s.full = {Job::Of(std::forward<Handler>(handler)), n};
  }

  // The WebSocket layer shuts the socket down through these (found by
  // argument-dependent lookup), after its closing frame has been written.
  template <class Handler>
  friend void async_teardown(boost::beast::role_type role, CoalescingStream& stream,
                             Handler&& handler) {
    auto state = stream.state_;
    auto finish = Job::Of([state, role, h = std::forward<Handler>(handler)](
                              boost::beast::error_code, std::size_t) mutable {
      using boost::beast::websocket::async_teardown;
      async_teardown(role, state->next, std::move(h));
    });
    if (state->Waiting() == 0)
      state->Post(std::move(finish), {}, 0);
    else
      state->drained = std::move(finish);
  }
  friend void teardown(boost::beast::role_type role, CoalescingStream& stream,
                       boost::beast::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.state_->next, ec);
  }

 private:
  // A completion handler, which may be move-only.
  struct Job {
    virtual ~Job() = default;
    virtual void Run(boost::beast::error_code ec, std::size_t n) = 0;
    template <class H>
    static std::unique_ptr<Job> Of(H&& h);
  };
  template <class H>
  struct HeldJob final : Job {
    explicit HeldJob(H&& handler) : h(std::forward<H>(handler)) {}
    void Run(boost::beast::error_code ec, std::size_t n) override { h(ec, n); }
    std::decay_t<H> h;
  };

  // Outlives the stream while a socket write is under way.
  struct State : std::enable_shared_from_this<State> {
    template <class... Args>
    explicit State(Args&&... args) : next(std::forward<Args>(args)...) {}

    std::size_t Waiting() const { return gathered.size() + sending.size(); }

    void Post(std::unique_ptr<Job> job, boost::beast::error_code ec, std::size_t n) {
      boost::asio::post(next.get_executor(),
                        [job = std::move(job), ec, n]() mutable { job->Run(ec, n); });
    }

    void Send() {
      if (writing || gathered.empty()) return;
      sending.swap(gathered);
      gathered.clear();
      writing = true;
      boost::asio::async_write(next, boost::asio::buffer(sending),
                               [self = this->shared_from_this()](boost::beast::error_code ec,
                                                                 std::size_t) { self->Sent(ec); });
    }

    void Sent(boost::beast::error_code ec) {
      writing = false;
      sending.clear();
      if (ec) {
        error = ec;
        gathered.clear();
      } else {
        Send();
      }
      if (full.first && (error || Waiting() <= kMaxGatheredBytes)) {
        auto [job, n] = std::move(full);
        Post(std::move(job), error, error ? 0 : n);
      }
      if (drained && (error || Waiting() == 0)) Post(std::move(drained), error, 0);
    }

    Next next;
    std::vector<char> gathered;  // written since the socket write under way began
    std::vector<char> sending;   // that socket write
    bool writing = false;
    boost::beast::error_code error;
    std::pair<std::unique_ptr<Job>, std::size_t> full;  // a write waiting for room
    std::unique_ptr<Job> drained;                       // a teardown waiting for the rest
  };

  std::shared_ptr<State> state_;
};

template <class Next>
template <class H>
std::unique_ptr<typename CoalescingStream<Next>::Job> CoalescingStream<Next>::Job::Of(H&& h) {
  return std::make_unique<HeldJob<H>>(std::forward<H>(h));
}

}  // namespace skyduel::cloud
