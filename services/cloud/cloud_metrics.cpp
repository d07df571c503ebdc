/*
 * Turns answered requests, held-back sign-ins and database commits into metrics kept in an
 * admin::Registry. The constructor registers every family with its label values and keeps
 * references to them. CountRequest then turns an operation and an error into positions in those
 * label lists, and At picks the series by position, not by text. So the label lists and the
 * functions that return positions have to change together. ForDatabase lends the commit and tree
 * metrics to the database as pointers.
 */
#include "services/cloud/cloud_metrics.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {
namespace {

// Every operation by its protocol name, then "invalid" for what was not read.
std::vector<std::string> OpLabels() {
  std::vector<std::string> names;
  // The positions are the enum values themselves, with GamesRead taken as the highest. An
  // operation added after it without moving this bound would land on the position of "invalid".
  for (int i = 0; i <= static_cast<int>(Op::GamesRead); ++i)
    names.emplace_back(OpName(static_cast<Op>(i)));
  names.emplace_back("invalid");
  return names;
}

// Outcomes by what the operator would do about them; "other" last.
const std::vector<std::string> kOutcomes = {"ok",      "denied",  "conflict",    "auth-failed",
                                            "invalid", "refused", "unavailable", "other"};

// Returns a position in kOutcomes, so the numbers follow that list's order: no error gives 0,
// "ok", and a kind that no test matches gives 7, "other".
std::size_t OutcomeOf(const Error* error) {
  if (!error) return 0;
  // As a string_view, == against the const char* entries below compares characters and not
  // addresses.
  const std::string_view k = error->kind;
  using namespace kind;
  if (k == kDenied) return 1;
  if (k == kConflict) return 2;
  for (const char* auth :
       {kEmailAlreadyInUse, kInvalidEmail, kWrongPassword, kUserNotFound, kWeakPassword,
        kMissingEmail, kMissingPassword, kInvalidToken, kSessionExpired, kUnauthenticated})
    if (k == auth) return 3;
  for (const char* invalid :
       {kBadJson, kBadRequest, kBadVersion, kUnknownOp, kBadPath, kBadKey, kTooDeep})
    if (k == invalid) return 4;
  for (const char* refused : {kRateLimited, kQueueFull, kTooLarge, kDraining})
    if (k == refused) return 5;
  if (k == kUnavailable || k == kInternal) return 6;
  return 7;
}

// Latency by what a request asks of the service.
const std::vector<std::string> kKinds = {"read", "write", "transaction", "listen",
                                         "auth", "store", "games",       "other"};

// Returns a position in kKinds, whose order these numbers follow.
std::size_t KindOf(Op op) {
  switch (op) {
    case Op::Get:
    case Op::Query:
      return 0;
    case Op::Set:
    case Op::Push:
    case Op::Remove:
      return 1;
    case Op::CompareAndSet:
    case Op::CompareAndSetAll:
      return 2;
    case Op::Listen:
    case Op::Unlisten:
      return 3;
    case Op::Register:
    case Op::SignIn:
    case Op::SignInWithIdToken:
    case Op::DevIdToken:
    case Op::Resume:
    case Op::UpdateProfile:
    case Op::SignOut:
    case Op::OperatorSignIn:
      return 4;
    case Op::StoreProducts:
    case Op::StoreReceiptKey:
    case Op::StorePurchase:
    case Op::StoreFinish:
    case Op::StoreConfirm:
    case Op::StoreUnfinished:
    case Op::StoreCredit:
      return 5;
    case Op::GamesSignIn:
    case Op::GamesUnlock:
    case Op::GamesAchievements:
    case Op::GamesOpen:
    case Op::GamesCommit:
    case Op::GamesRead:
      return 6;
    // Leaves the switch for 7, "other". With no default case, a compiler that warns of unhandled
    // enumerators can point out a new operation.
    case Op::Status:
      break;
  }
  return 7;
}

}  // namespace

// The order of the labels in a family is the order of the positions given to At: for requests_,
// the operation first and then the outcome.
CloudMetrics::CloudMetrics(admin::Registry& r)
    : requests_(r.AddCounters("skyduel_cloud_requests_total",
                              "Requests answered, by operation and outcome.",
                              {{"op", OpLabels()}, {"outcome", kOutcomes}})),
      seconds_(r.AddHistograms("skyduel_cloud_request_seconds",
                               "From a request's arrival to its answer, by kind.",
                               admin::LatencyBuckets(), {{"kind", kKinds}})),
      throttled_(r.AddCounters("skyduel_cloud_sign_ins_throttled_total",
                               "Sign-in, registration and operator attempts held back after "
                               "failures, or refused with too many under way.",
                               {{"how", {"held", "refused"}}})),
      commitSeconds_(r.AddHistogram("skyduel_cloud_commit_seconds",
                                    "How long the storage took to commit one batch of writes.",
                                    admin::LatencyBuckets())),
      commitWrites_(r.AddHistogram("skyduel_cloud_commit_writes", "Writes committed together.",
                                   admin::SizeBuckets(1024))),
      commitFailures_(
          r.AddCounter("skyduel_cloud_commit_failures_total", "Batches the storage refused.")),
      othersChanges_(r.AddCounter("skyduel_cloud_other_nodes_changes_total",
                                  "Changes other nodes committed, applied to this node's tree.")),
      reloads_(r.AddCounter("skyduel_cloud_tree_reloads_total",
                            "Times this node was too far behind and read the whole tree again.")) {}

void CloudMetrics::CountRequest(std::optional<Op> op, const Error* error,
                                std::chrono::steady_clock::duration took) {
  // Labels()[0] is "op", and its last value is the "invalid" that OpLabels appends, so an unread
  // request is counted there.
  const std::size_t opIndex =
      op ? static_cast<std::size_t>(*op) : requests_.Labels()[0].values.size() - 1;
  requests_.At({opIndex, OutcomeOf(error)}).Add();
  // Without an operation there is no kind to file the time under, so an unread request is counted
  // but not timed. The duration becomes seconds: 250 ms is observed as 0.25.
  if (op) seconds_.At({KindOf(*op)}).Observe(std::chrono::duration<double>(took).count());
}

void CloudMetrics::CountThrottled(Throttled how) {
  // Positions in {"held", "refused"} as registered above.
  throttled_.At({how == Throttled::Held ? 0u : 1u}).Add();
}

DatabaseMetrics CloudMetrics::ForDatabase() {
  return DatabaseMetrics{&commitSeconds_, &commitWrites_, &commitFailures_, &othersChanges_,
                         &reloads_};
}

}  // namespace skyduel::cloud
