// Results as compact JSON text: keys in record order, strings escaped as JSON requires, bytes that
// are not UTF-8 (file names can hold any bytes) replaced by U+FFFD here and nowhere earlier.
#pragma once

#include "records.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace cindral::core {

using OrderedJson = nlohmann::ordered_json;

// "gone", "missing", "refused" or "failed", as the outcomes spell them.
std::string_view outcome_kind_name(OutcomeKind kind);

OrderedJson to_json(const SystemInfo& v);
OrderedJson to_json(const DriveInfo& v);
OrderedJson to_json(const CategoryInfo& v);
OrderedJson to_json(const FileInfo& v);
OrderedJson to_json(const DuplicateGroup& v);
OrderedJson to_json(const AppInfo& v);
OrderedJson to_json(const Outcome& v);
OrderedJson to_json(const DeleteResult& v);
OrderedJson to_json(const TempInfo& v);
OrderedJson to_json(const RecycleBinInfo& v);
OrderedJson to_json(const CleanPlan& v);
OrderedJson to_json(const ExploreStatus& v);
OrderedJson to_json(const ExploreEntry& v);
OrderedJson to_json(const ExploreFolder& v);
OrderedJson to_json(const ExploreTrashResult& v);
OrderedJson to_json(const DuplicatesStatus& v);
OrderedJson to_json(const VerifiedFile& v);
OrderedJson to_json(const VerifiedDuplicateGroup& v);
OrderedJson to_json(const VerifiedDuplicates& v);
OrderedJson to_json(const SnapshotRecord& v);
OrderedJson to_json(const SnapshotList& v);
OrderedJson to_json(const ChangeEnd& v);
OrderedJson to_json(const FolderChangeRecord& v);
OrderedJson to_json(const NewLargeFile& v);
OrderedJson to_json(const ChangesReport& v);
OrderedJson to_json(const FolderGrowth& v);
OrderedJson to_json(const GrowthSummary& v);
OrderedJson to_json(const DriveTrend& v);
OrderedJson to_json(const HistoryNotice& v);
inline OrderedJson to_json(const Empty& /*unused*/) {
  return OrderedJson::object();
}
inline OrderedJson to_json(bool v) {
  return v;
}
inline OrderedJson to_json(const Null& /*unused*/) {
  return nullptr;
}
inline OrderedJson to_json(const std::string& v) {
  return v;
}

template <class T> OrderedJson to_json(const std::vector<T>& list) {
  OrderedJson out = OrderedJson::array();
  for (const auto& item : list) {
    out.push_back(to_json(item));
  }
  return out;
}

// Compact text; never throws on ill-formed UTF-8.
std::string dump_compact(const OrderedJson& value);

template <class T> std::string to_json_text(const T& value) {
  return dump_compact(to_json(value));
}

} // namespace cindral::core
