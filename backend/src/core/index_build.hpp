// What the explore index's walk and its closing passes share.
#pragma once

#include "core/explore_index.hpp"
#include "core/explore_store.hpp"

#include <cstdint>
#include <vector>

namespace cindral::core {

// The builder's way into an index under construction.
class IndexBuilder {
public:
  static ExploreIndex::Store& store(ExploreIndex& index) { return *index.store_; }
};

// After the walk: marks folders never read, counts each hard-linked inode at one name (keeping
// every linked name's identity in the store), sums folder totals bottom-up and gives each folder
// the group holding most of its bytes. `links` holds every file name met with more than one link
// or with no link count (those that turn out to have a single name are left out). False when
// memory ran out.
bool finish_index(ExploreIndex::Store& store, std::vector<LinkedFile>& links);

} // namespace cindral::core
