#pragma once
// Copies of the service's data for the operator, by storage:
//
// SQLite: BackUp copies the database file while the service runs (SQLite's
// online backup, one consistent snapshot); Restore puts a copy back into a
// file no skyduel-cloud holds, after checking it is one of ours.
//
// PostgreSQL: BackUp runs pg_dump (custom format) and Restore pg_restore
// (--clean, in one transaction) on a database no node is connected to; the
// password of the URL reaches them through the environment, never their
// command line. Restore then moves the event numbers past the clock, so
// that clients who heard later numbers before still take what follows.

#include <string>

#include "services/protocol/common/result.h"

namespace skyduel::cloud {

// `db` and `dataDir` as skyduel-cloud's --db and --data take them.
Status BackUp(const std::string& db, const std::string& dataDir, const std::string& file);
Status Restore(const std::string& db, const std::string& dataDir, const std::string& file);

}  // namespace skyduel::cloud
