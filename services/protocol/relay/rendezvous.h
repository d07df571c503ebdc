#pragma once
// Which relay node of a cluster holds a named room: the node whose weight
// for the name is highest (rendezvous hashing). Every node and client that
// knows the same node list picks the same one, without asking anyone; a
// node that joins or leaves the list moves only the names it wins or held.
// The weights come from a fixed hash, the same on every machine and build.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace skyduel::relay {

uint64_t RendezvousWeight(std::string_view node, std::string_view name);

// The index in `nodes` of the one holding `name`; `nodes` must not be empty.
size_t RendezvousOwner(std::string_view name, std::span<const std::string> nodes);

}  // namespace skyduel::relay
