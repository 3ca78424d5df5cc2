// delete_items: each chosen item to the trash or removed for good, counted with the caller's size.
#include "commands.hpp"
#include "core/remove_tree.hpp"
#include "platform/platform.hpp"

#include <filesystem>

namespace cindral::cmd {

Result<core::DeleteResult> delete_items(const DeleteItemsArgs& args, const Env& env) {
  core::DeleteResult result;
  for (const auto& item : args.items) {
    if (item.move_to_trash) {
      auto moved = platform::move_to_trash(item.path, env.places);
      if (moved) {
        ++result.deleted_count;
        result.freed_space += item.size;
      } else {
        result.errors.push_back(item.path + ": " + moved.error().text);
      }
      continue;
    }
    std::error_code error;
    [[maybe_unused]] const auto status = std::filesystem::status(item.path, error);
    if (error) {
      return core::fail(core::os_error_reason(error.value()));
    }
    // A link is removed as a link, whatever it points at.
    const auto report = core::remove_tree(item.path);
    if (report.start_removed && report.errors.empty()) {
      ++result.deleted_count;
      result.freed_space += item.size;
    } else {
      result.errors.push_back(core::os_error_text(item.path, report.first_error));
    }
  }
  return result;
}

} // namespace cindral::cmd
