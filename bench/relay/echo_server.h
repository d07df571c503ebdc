#pragma once
// The reference: a bare ENet echo with the relay's layout (hosts sharing one
// port, one thread each, the relay's socket buffers) that sends every packet
// straight back to its sender. Prints "listening on HOST:PORT"; runs until
// killed.

#include <cstddef>

namespace relay_bench {

int RunEchoServer(unsigned threads, size_t peersPerHost, int socketBufferBytes);

}  // namespace relay_bench
