#pragma once
// A player's record on the real service, changed by a component of a
// headless engine the way the game's controllers change it: the server, a
// signed-in device, the engine, and the record's write tasks watched by the
// scene's "Owner".

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/write_tasks.h"
#include "platform/cloud/auth.h"
#include "platform/cloud/database.h"
#include "tests/engine/support/engine_fixture.h"
#include "tests/integration/cloud/cloud_process.h"
#include "tests/integration/cloud/main_loop.h"

namespace skyduel::test {

class Owner final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Owner";
  std::string_view TypeName() const override { return kTypeName; }
};

struct Device {
  Device(engine::MainLoopQueue& queue, const std::string& url)
      : link(queue,
             [&] {
               platform::cloud::ConnectionOptions o;
               o.url = url;
               return o;
             }()),
        auth(link),
        db(link) {}
  platform::cloud::Connection link;
  platform::cloud::Auth auth;
  platform::cloud::Database db;
};

class RecordTest : public ::testing::Test {
 protected:
  // `scene` holds an object "Owner" with a component of type `ownerType`,
  // which watches the writes.
  explicit RecordTest(
      std::string scene = R"({"objects": [{"name": "Owner", "components": [{"type": "Owner"}]}]})",
      std::string ownerType = "Owner")
      : engine_({std::move(scene)}), ownerType_(std::move(ownerType)) {}

  // Registers the scene's components other than Owner.
  virtual void Register() {}

  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    engine_.Register<Owner>();
    Register();
    engine_.Start();
    owner_ = engine_.scene().Find("Owner")->GetComponent(ownerType_);
    ASSERT_NE(owner_, nullptr);
    phone_ = std::make_unique<Device>(queue_, server_.Url());
    auto user = Await(queue_, phone_->auth.CreateUserWithEmail("tasks@example.com", "secret1"));
    ASSERT_TRUE(user && user->ok());
    uid_ = user->value().uid;
    tasks_ = std::make_unique<game::cloud::WriteTasks>(*owner_, phone_->db, uid_);
  }

  // Runs frames until every write has its answer and every task ended.
  void Finish(const game::cloud::WriteTasks& tasks) {
    ASSERT_TRUE(PumpUntil(queue_, [&] {
      engine_.Frames(1);
      return !tasks.Pending() && engine_.engine().tasks().size() == 0;
    }));
  }

  platform::cloud::Snapshot Record() {
    auto r = Await(queue_, phone_->db.Get(game::cloud::UserPath(uid_)));
    EXPECT_TRUE(r && r->ok());
    return r && r->ok() ? r->value() : platform::cloud::Snapshot();
  }
  void Store(const std::string& key, const platform::cloud::Value& value) {
    ASSERT_TRUE(Await(queue_, phone_->db.Set(game::cloud::UserPath(uid_, key), value))->ok());
  }

  CloudProcess server_;
  enginetest::EngineFixture engine_;
  std::string ownerType_;
  engine::MainLoopQueue& queue_ = engine_.engine().mainLoop();
  engine::Component* owner_ = nullptr;
  std::unique_ptr<Device> phone_;
  std::string uid_;
  std::unique_ptr<game::cloud::WriteTasks> tasks_;
};

}  // namespace skyduel::test
