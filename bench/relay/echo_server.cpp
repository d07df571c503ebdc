/*
 * Runs an ENet echo on several threads, each owning one host, with all hosts bound to one loopback
 * port. RunEchoServer creates every host before it announces the address, then hands each to a
 * thread running Echo. The threads share no packets or peers, so they need no locks.
 */
#include "echo_server.h"

#include <cstdio>
#include <thread>
#include <vector>

#include "services/protocol/relay/enet_transport.h"

namespace relay_bench {
namespace {

using namespace skyduel::relay;

// The relay's loop without the relay: wait for datagrams, take in what
// waits, answer, send.
void Echo(ENetHost* host) {
  WakeSignal never;
  ENetEvent ev;
  for (;;) {
    WaitForTraffic(host, never, 5);
    for (int got = enet_host_service(host, &ev, 0); got > 0;
         got = enet_host_check_events(host, &ev)) {
      if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
      // The copy keeps the flags and goes back on the same channel, so a reliable packet returns
      // reliably.
      ENetPacket* back =
          enet_packet_create(ev.packet->data, ev.packet->dataLength, ev.packet->flags);
      // ENet owns the packet only once the send succeeds.
      if (enet_peer_send(ev.peer, ev.channelID, back) != 0) enet_packet_destroy(back);
      enet_packet_destroy(ev.packet);
    }
    enet_host_flush(host);
  }
}

}  // namespace

int RunEchoServer(unsigned threads, size_t peersPerHost, int socketBufferBytes) {
  Endpoint bind{"127.0.0.1", 0};
  std::vector<HostPtr> hosts;
  for (unsigned i = 0; i < threads; ++i) {
    auto host = CreateHost({.peers = peersPerHost,
                            .bind = &bind,
                            .sharing = i == 0 ? PortSharing::Opens : PortSharing::Joins,
                            .socketBufferBytes = socketBufferBytes});
    if (!host) {
      std::fprintf(stderr, "%s\n", host.error().message.c_str());
      return 1;
    }
    // The first host binds port 0 and the system picks one; the others must join that very port.
    if (i == 0) bind.port = BoundEndpoint(host.value().get()).port;
    hosts.push_back(std::move(host).value());
  }
  std::printf("listening on %s\n", bind.ToString().c_str());
  // Stdout into a pipe is buffered, and ChildProcess::Spawn blocks until this line arrives.
  std::fflush(stdout);
  std::vector<std::thread> workers;
  for (auto& h : hosts) workers.emplace_back(Echo, h.get());
  for (auto& w : workers) w.join();
  return 0;
}

}  // namespace relay_bench
