// Identifiers come from a per-thread pool of random bytes: a child process after fork must
// not hand out the identifiers its parent hands out next.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "bontaro/log/guid.h"

namespace {

TEST(GuidPool, ParentAndForkedChildDrawDifferentIdentifiers) {
  const std::string before = bontaro::CreateGuidString();  // the pool is filled now
  ASSERT_EQ(before.size(), 32u);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    std::string child;
    for (int i = 0; i < 4; ++i) child += bontaro::CreateGuidString();
    const ssize_t written = ::write(fds[1], child.data(), child.size());
    ::_exit(written == static_cast<ssize_t>(child.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string child(128, '\0');
  size_t have = 0;
  for (ssize_t n;
       have < child.size() && (n = ::read(fds[0], &child[have], child.size() - have)) > 0;)
    have += static_cast<size_t>(n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(have, child.size());
  std::set<std::string> all;
  for (int i = 0; i < 4; ++i) all.insert(child.substr(32 * static_cast<size_t>(i), 32));
  for (int i = 0; i < 4; ++i) all.insert(bontaro::CreateGuidString());
  all.insert(before);
  EXPECT_EQ(all.size(), 9u);
}

TEST(GuidPool, IdentifiersAreVersion4AndDistinctAcrossManyPoolRefills) {
  std::set<std::string> seen;
  char chars[32];
  for (int i = 0; i < 2000; ++i) {  // several 4 KiB pools
    ASSERT_TRUE(bontaro::CreateGuidChars(chars));
    const std::string id(chars, 32);
    EXPECT_EQ(id[12], '4');
    EXPECT_NE(std::string("89AB").find(id[16]), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

}  // namespace
