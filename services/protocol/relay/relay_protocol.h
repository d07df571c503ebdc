#pragma once
// The relay wire format shared by skyduel-relay and the game's relay client:
// messages, their codec, limits and the ENet plumbing both ends use.

#include "services/protocol/relay/codec.h"
#include "services/protocol/relay/endpoint.h"
#include "services/protocol/relay/enet_transport.h"
#include "services/protocol/relay/messages.h"
#include "services/protocol/relay/object_id.h"
#include "services/protocol/relay/rendezvous.h"
#include "services/protocol/relay/wire_limits.h"
