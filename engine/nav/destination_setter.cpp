/*
 * Copies the target's x and y into the agent's destination at start and on each update, as long as
 * both exist.
 */
#include "engine/nav/destination_setter.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/nav/path_agent.h"

namespace engine {

void DestinationSetter::Fields(FieldVisitor& v) {
  v("target", target);
  v("agent", agent);
}

void DestinationSetter::Start() {
  // Looked up before Apply, which does nothing without an agent.
  if (!agent) agent = gameObject().GetComponent<PathAgent>();
  Apply();
}

void DestinationSetter::Update() {
  Apply();
}

void DestinationSetter::Apply() {
  PathAgent* a = agent.get();
  Transform* t = target.get();
  if (a && t) a->SetDestination(t->position().xy());
}

}  // namespace engine
