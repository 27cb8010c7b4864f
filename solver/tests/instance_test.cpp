/*
 * Checks the instance reader from both ends: malformed text must be refused with the file, line
 * and reason, and good files must give the right fields and distances. The malformed cases go
 * through parse_instance as strings, mostly built from the four constants below with one line
 * altered. The other tests go through real files, to cover line endings, unreadable paths and a
 * full-size instance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instance.h"
#include "test_support.h"

namespace dravon {
namespace {

// Vehicles, capacity and speed, in that order.
const std::string kHeader = "2\t10\t1\n";
// Task fields are id, x, y, demand, earliest, latest, service, pickup and delivery. The last two
// are 0 where they do not apply, so the depot has both at 0, a pickup names only its delivery and
// a delivery only its pickup.
const std::string kDepot = "0\t0\t0\t0\t0\t100\t0\t0\t0\n";
const std::string kPickup = "1\t10\t0\t5\t0\t100\t0\t0\t2\n";
const std::string kDelivery = "2\t20\t0\t-5\t0\t100\t0\t1\t0\n";

struct MalformedCase {
  std::string name;
  std::string text;
  int line;
  std::string expected;
};

TEST(InstanceReader, RejectsEachMalformedKindNamingFileAndLine) {
  const std::vector<MalformedCase> cases = {
      {"empty file", "", 1, "empty file"},
      {"only blank lines", "\n\r\n\n", 1, "empty file"},
      {"header with two fields", "2\t10\n" + kDepot, 1, "expected 3 fields, found 2"},
      {"header not an integer", "2\tten\t1\n" + kDepot, 1, "field 2 ('ten') is not an integer"},
      {"no vehicles", "0\t10\t1\n" + kDepot, 1, "number of vehicles must be positive"},
      {"no depot line", kHeader, 2, "missing the depot line"},
      {"task with eight fields", kHeader + kDepot + "1\t10\t0\t5\t0\t100\t0\t0\n" + kDelivery, 3,
       "expected 9 fields, found 8"},
      {"task with ten fields", kHeader + kDepot + kPickup + "2\t20\t0\t-5\t0\t100\t0\t1\t0\t7\n", 4,
       "expected 9 fields, found 10"},
      {"decimal coordinate", kHeader + kDepot + "1\t10.5\t0\t5\t0\t100\t0\t0\t2\n" + kDelivery, 3,
       "field 2 ('10.5') is not an integer"},
      {"huge number", kHeader + kDepot + "1\t99999999999\t0\t5\t0\t100\t0\t0\t2\n" + kDelivery, 3,
       "is not an integer within"},
      {"ids out of order", kHeader + kDepot + "2\t10\t0\t5\t0\t100\t0\t0\t2\n" + kDelivery, 3,
       "task id 2 out of order, expected 1"},
      {"blank line inside", kHeader + kDepot + "\n" + kPickup + kDelivery, 3, "blank line"},
      {"depot with demand", kHeader + "0\t0\t0\t3\t0\t100\t0\t0\t0\n" + kPickup + kDelivery, 2,
       "the depot (task 0) must have demand 0"},
      {"earliest after latest", kHeader + kDepot + "1\t10\t0\t5\t60\t50\t0\t0\t2\n" + kDelivery, 3,
       "earliest time 60 is after latest time 50"},
      {"sibling out of range", kHeader + kDepot + "1\t10\t0\t5\t0\t100\t0\t0\t7\n" + kDelivery, 3,
       "sibling index out of range 0..2"},
      {"neither pickup nor delivery",
       kHeader + kDepot + "1\t10\t0\t5\t0\t100\t0\t0\t0\n" + kDelivery, 3,
       "exactly one of a pickup or a delivery"},
      {"both pickup and delivery", kHeader + kDepot + "1\t10\t0\t5\t0\t100\t0\t2\t2\n" + kDelivery,
       3, "exactly one of a pickup or a delivery"},
      {"delivery names another pickup",
       kHeader + kDepot + kPickup + "2\t20\t0\t-5\t0\t100\t0\t3\t0\n" +
           "3\t5\t5\t4\t0\t100\t0\t0\t4\n" + "4\t6\t6\t-4\t0\t100\t0\t3\t0\n",
       3, "pickup 1 names delivery 2, which does not name it back"},
      {"demand mismatch", kHeader + kDepot + kPickup + "2\t20\t0\t-4\t0\t100\t0\t1\t0\n", 3,
       "pickup 1 has demand 5 but its delivery 2 has demand -4"},
      {"demand above capacity", "2\t4\t1\n" + kDepot + kPickup + kDelivery, 3,
       "above the vehicle capacity 4"},
      {"request that cannot be on time",
       kHeader + kDepot + "1\t10\t0\t5\t0\t5\t0\t0\t2\n" + kDelivery, 3,
       "cannot be served in time"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Instance> parsed = parse_instance(c.text, "bad.txt");
    ASSERT_FALSE(parsed.ok());
    const std::string where = "bad.txt:" + std::to_string(c.line) + ": ";
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(parsed.error().rfind(where, 0), 0U) << parsed.error();
    EXPECT_NE(parsed.error().find(c.expected), std::string::npos) << parsed.error();
  }
}

TEST(InstanceReader, ReadsCrlfFileWithoutFinalNewline) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "dravon_crlf_instance.txt";
  {
    // Binary mode keeps the line endings exactly as written on every platform. The enclosing block
    // closes the stream, so the data is flushed before the file is read.
    std::ofstream out(path, std::ios::binary);
    out << "2\t10\t0\r\n0\t0\t0\t0\t0\t100\t0\t0\t0\r\n1\t10\t0\t5\t0\t100\t3\t0\t2\r\n"
           "2\t13\t4\t-5\t7\t100\t0\t1\t0";
  }
  const Result<Instance> parsed = read_instance(path.string());
  // Removed before the first assertion, because a failing ASSERT leaves the test at once and would
  // leave the file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const Instance& instance = parsed.value();
  EXPECT_EQ(instance.vehicles, 2);
  EXPECT_EQ(instance.capacity, 10);
  EXPECT_EQ(instance.speed, 0);
  ASSERT_EQ(instance.task_count(), 3);
  EXPECT_EQ(instance.pickups, std::vector<int>{1});
  EXPECT_EQ(instance.tasks[2].pickup, 1);
  // The demand and the pickup index come from the last line, which has no newline after it; a
  // reader that lost that line would fail here.
  EXPECT_EQ(instance.tasks[2].demand, -5);
  EXPECT_DOUBLE_EQ(instance.tasks[2].earliest, 7.0);
  EXPECT_DOUBLE_EQ(instance.tasks[1].service, 3.0);
  // From (10, 0) to (13, 4) is 3 across and 4 up, hence exactly 5.
  EXPECT_DOUBLE_EQ(instance.distance(1, 2), 5.0);
  EXPECT_DOUBLE_EQ(instance.distance(0, 2), std::sqrt(13.0 * 13.0 + 4.0 * 4.0));
}

TEST(InstanceReader, ReportsFilesThatCannotBeRead) {
  const std::string missing = "/nonexistent/dravon/none.txt";
  const Result<Instance> absent = read_instance(missing);
  ASSERT_FALSE(absent.ok());
  EXPECT_NE(absent.error().find(missing), std::string::npos) << absent.error();

  // A directory does exist, so checking for existence alone would not be enough to reject it.
  const std::string folder = std::filesystem::temp_directory_path().string();
  const Result<Instance> directory = read_instance(folder);
  ASSERT_FALSE(directory.ok());
  EXPECT_NE(directory.error().find(folder), std::string::npos) << directory.error();
}

TEST(InstanceReader, ReadsAPublishedInstance) {
  const Instance instance = testing::load_lc101();
  EXPECT_EQ(instance.vehicles, 25);
  EXPECT_EQ(instance.capacity, 200);
  // The count includes the depot: 1 + 2 * 53 = 107, matching the 53 pickups below.
  EXPECT_EQ(instance.task_count(), 107);
  EXPECT_EQ(instance.pickups.size(), 53U);
  EXPECT_DOUBLE_EQ(instance.tasks[0].latest, 1236.0);
}

}  // namespace
}  // namespace dravon
