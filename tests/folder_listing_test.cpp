#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace bookcull {
namespace {

// Names of every length a listing meets: empty, short, those that fill a
// block to its last byte or just past it, one longer than the largest block.
std::vector<std::string> names_of_all_lengths() {
  std::vector<std::string> names;
  for (const std::size_t size : {0, 1, 15, 16, 126, 127, 128, 255, 256, 1000, 70000}) {
    for (int copy = 0; copy < 3; ++copy) names.push_back(std::string(size, static_cast<char>('a' + copy)));
  }
  for (int i = 0; i < 3000; ++i) names.push_back("book " + std::to_string(i) + ".epub");
  return names;
}

void expect_names(const folder_listing& listing, const std::vector<std::string>& names, const char* when) {
  ASSERT_EQ(listing.size(), names.size()) << when;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(listing[i].name, names[i]) << when << ", entry " << i;
    // Each name ends in '\0', for the calls that take one as it is.
    ASSERT_EQ(listing[i].name.data()[names[i].size()], '\0') << when << ", entry " << i;
  }
}

TEST(FolderListing, EveryNameKeptWhileTheListingLastsAndMoves) {
  const std::vector<std::string> names = names_of_all_lengths();
  folder_listing listing;
  for (const std::string& name : names) {
    dir_entry& added = listing.add(name);
    EXPECT_EQ(added.kind, entry_kind::other);
    EXPECT_FALSE(added.link);
    added.kind = entry_kind::regular;
  }
  expect_names(listing, names, "as listed");

  folder_listing moved = std::move(listing);
  expect_names(moved, names, "after a move");
  folder_listing assigned;
  assigned.add("an earlier listing");
  assigned = std::move(moved);
  expect_names(assigned, names, "after a move assignment");
}

TEST(FolderListing, ListingsAfterClearKeepToTheMemoryTheyHave) {
  const std::vector<std::string> names = names_of_all_lengths();
  const std::vector<std::string> reversed(names.rbegin(), names.rend());
  folder_listing listing;
  std::vector<std::size_t> memory;
  // The same names again and again, in turns of one order and the other,
  // the entries of the last listing gone each time: after the first of
  // each order, no listing needs more memory.
  for (int round = 0; round < 6; ++round) {
    const std::vector<std::string>& listed = round % 2 == 0 ? names : reversed;
    listing.clear();
    EXPECT_TRUE(listing.empty());
    for (const std::string& name : listed) listing.add(name);
    expect_names(listing, listed, "listed again");
    memory.push_back(listing.memory());
  }
  for (std::size_t round = 2; round < memory.size(); ++round) EXPECT_EQ(memory[round], memory[1]) << round;
}

// Room made for a part of a listing: its names in one block, the entries
// at once, and nothing else changes.
TEST(FolderListing, RoomMadeAheadHoldsThePartInOneBlock) {
  const std::vector<std::string> names = names_of_all_lengths();
  folder_listing listing;
  std::vector<std::string> listed;
  std::size_t at = 0;
  for (const std::size_t part : {std::size_t{1}, std::size_t{40}, std::size_t{2000}, names.size()}) {
    const std::size_t end = std::min(names.size(), at + part);
    std::size_t bytes = 0;
    for (std::size_t i = at; i < end; ++i) bytes += names[i].size() + 1;
    listing.make_room(end - at, bytes);
    const std::size_t memory = listing.memory();
    for (; at < end; ++at) {
      listing.add(names[at]);
      listed.push_back(names[at]);
    }
    // The entries had their room; the names took one block at most, of
    // their size or of the size blocks double to.
    EXPECT_LE(listing.memory(), memory + std::max(bytes, std::size_t{64} << 10)) << part;
  }
  expect_names(listing, listed, "added after room was made");
}

// A folder of many entries comes in many parts: room made for each must not
// move the entries every time.
TEST(FolderListing, AListingOfManyPartsMovesItsEntriesAFewTimes) {
  folder_listing listing;
  int moves = 0;
  for (int part = 0; part < 1000; ++part) {
    const std::size_t capacity = listing.entries.capacity();
    listing.make_room(100, 100 * 12);
    moves += listing.entries.capacity() != capacity;
    for (int i = 0; i < 100; ++i) listing.add("name " + std::to_string(i));
  }
  EXPECT_EQ(listing.size(), 100'000u);
  EXPECT_LE(moves, 20);
}

}  // namespace
}  // namespace bookcull
