// trash_explore_item: one entry of the explore index to the trash, through delete_items, so the
// same protected folders, the same window record and the same trash code apply. Only what the
// index holds is taken, and the index changes only once the move has succeeded.
#include "commands.hpp"

namespace cindral::cmd {

Result<core::ExploreTrashResult> trash_index_item(core::ExploreIndex& index,
                                                  const std::string& path, const Env& env) {
  const auto found = index.find(path);
  if (!found) {
    return core::fail(path + " is not in the explore index");
  }
  const auto id = *found;
  const auto root = index.root();
  if (id == root) {
    return core::fail(path + " is the explored folder itself; only what it holds can be moved "
                             "to the trash from here");
  }
  const auto item = index.path(id);
  auto moved = delete_items({{core::DeleteItem{item, index.entry(id).size, true}}}, env);
  if (!moved) {
    return moved.error();
  }
  if (!moved.value().errors.empty()) {
    return core::fail(moved.value().errors.front());
  }
  const auto size_before = index.entry(root).size;
  const auto disk_before = index.entry(root).disk;
  index.remove(id);
  core::ExploreTrashResult out;
  out.path = item;
  // What the totals lost: a further hard link inside the item was never counted in them.
  out.moved_to_trash = size_before - index.entry(root).size;
  out.moved_to_trash_disk = disk_before - index.entry(root).disk;
  out.size = index.entry(root).size;
  out.disk_size = index.entry(root).disk;
  return out;
}

Result<core::ExploreTrashResult> trash_explore_item(const TrashExploreItemArgs& args,
                                                    const ExploreJob& job, const Env& env) {
  auto access = job.index();
  if (!access) {
    return access.error();
  }
  return trash_index_item(access.value().index(), args.path, env);
}

} // namespace cindral::cmd
