#pragma once
// A throwaway PostgreSQL cluster on a unix socket in a temporary directory,
// when the machine has the server binaries; tests skip otherwise. As root
// the cluster runs as "nobody", since PostgreSQL refuses to run as root.

#include <string>

namespace skyduel::test {

class PostgresCluster {
 public:
  PostgresCluster();
  ~PostgresCluster();
  bool Running() const { return running_; }
  // A libpq URI of a fresh database in the cluster.
  std::string Url() const;
  const std::string& WhyNot() const { return whyNot_; }

 private:
  std::string Run(const std::string& command) const;
  std::string dir_;
  std::string bin_;
  std::string asUser_;
  bool running_ = false;
  std::string whyNot_;
};

}  // namespace skyduel::test
