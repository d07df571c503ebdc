/*
 * Counts down in Update from a random start and writes minutes and seconds into two texts.
 */
#include "game/online/search_timer.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/ui/graphic.h"

namespace game {

void SearchTimer::Fields(engine::FieldVisitor& v) {
  v("textMin", textMin);
  v("textSec", textSec);
  v("min", min);
  v("sec", sec);
  v("anim", anim);
  v.Method("setCountTimeer", [this] { setCountTimeer(); });
}

void SearchTimer::setCountTimeer() {
  min = static_cast<float>(engine().random().Range(0, 2));
  sec = static_cast<float>(engine().random().Range(20, 60));
  ShowMinutes();
}

void SearchTimer::ShowMinutes() {
  if (auto* t = textMin.get()) t->text = fmt::format("0{}:", min);
}

void SearchTimer::Update() {
  // Once sec is no longer above 0, the trigger is set every frame until setCountTimeer gives a new
  // start.
  if (!(sec > 0)) {
    if (auto* a = anim.get()) a->SetTrigger("Timer");
    return;
  }
  sec -= engine().time().deltaTime();
  // Halves round to the even neighbour.
  int shown = static_cast<int>(std::nearbyint(sec));
  // Padding goes by the rounded number: 9.6 shows "10", 8.5 shows "08".
  if (auto* t = textSec.get())
    t->text = shown < 10 ? fmt::format("0{}", shown) : fmt::format("{}", shown);
  // From min 1 and sec -0.01 the clock goes on at 0 and 59; at min 0 it stays run out.
  if (min != 0 && sec <= 0) {
    min -= 1;
    ShowMinutes();
    sec = 59;
  }
}

}  // namespace game
