/*
 * Registers the training scene's five component types, among them the course controller and the
 * plane, with the component registry it is given, in one call.
 */
#include "game/training/training_course.h"

#include "engine/scene/component_registry.h"
#include "game/training/bullet_train.h"
#include "game/training/enemy_training.h"
#include "game/training/person_training.h"
#include "game/training/plane.h"
#include "game/training/training.h"

namespace game {

void RegisterTrainingComponents(engine::ComponentRegistry& r) {
  r.Register<Training>();
  r.Register<Plane>();
  r.Register<PersonTraining>();
  r.Register<EnemyTraining>();
  r.Register<BulletTrain>();
}

}  // namespace game
