// Flatpak apps as programs: the app deployments of each installation as libflatpak reads them,
// named by the desktop entry the installation exports for them, with their size and origin.
#include "core/folder_size.hpp"
#include "core/path_text.hpp"
#include "platform/linux/desktop_apps.hpp"
#include "platform/linux/text_file.hpp"

#include <algorithm>
#include <flatpak.h>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace cindral::platform {
namespace {

// Application IDs are reverse-DNS names; anything else never reaches a command line.
bool safe_app_id(std::string_view id) {
  return !id.empty() && id.front() != '-' &&
         id.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") ==
             std::string_view::npos;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opening an installation creates its folder and repository when they are missing, which a
// listing must never do; a folder without a repository holds no installed refs anyway.
bool holds_installation(const std::string& path) {
  return is_directory(core::join_path(path, "repo"));
}

struct UnrefObject {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using InstalledRef = std::unique_ptr<FlatpakInstalledRef, UnrefObject>;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  g_autoptr(GDir) listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (listing == nullptr) {
    return names;
  }
  while (const char* name = g_dir_read_name(listing)) {
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// libflatpak takes a deploy record's framing on trust and aborts the whole process on a damaged
// one; GLib checks it first, so that such a deployment is only left out.
bool sound_deploy_record(const std::string& path) {
  const std::string bytes = read_text_file(path);
  g_autoptr(GBytes) data = g_bytes_new(bytes.data(), bytes.size());
  g_autoptr(GVariant) record =
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(ssasta{sv})"), data, FALSE));
  return g_variant_is_normal_form(record) != FALSE;
}

// The deployments of one app, "<apps>/<id>/<arch>/<branch>" with the record "active/deploy".
void add_deployments_of(::FlatpakInstallation* installation, const std::string& apps,
                        const std::string& id, std::vector<InstalledRef>& refs) {
  const std::string app_dir = core::join_path(apps, id);
  for (const auto& arch : names_in(app_dir)) {
    const std::string arch_dir = core::join_path(app_dir, arch);
    for (const auto& branch : names_in(arch_dir)) {
      const std::string deploy = core::join_path(arch_dir, branch + "/active/deploy");
      if (arch == "current" || !sound_deploy_record(deploy)) {
        continue;
      }
      if (auto* ref = flatpak_installation_get_installed_ref(installation, FLATPAK_REF_KIND_APP,
                                                             id.c_str(), arch.c_str(),
                                                             branch.c_str(), nullptr, nullptr)) {
        refs.emplace_back(ref);
      }
    }
  }
}

std::vector<InstalledRef> installed_apps(::FlatpakInstallation* installation,
                                         const std::string& root) {
  std::vector<InstalledRef> refs;
  const std::string apps = core::join_path(root, "app");
  for (const auto& id : names_in(apps)) {
    if (safe_app_id(id)) {
      add_deployments_of(installation, apps, id, refs);
    }
  }
  return refs;
}

// The deployed refs of an installation's apps by app ID; the current deployment stands for an
// app installed in several branches or architectures, as only it exports its desktop entry.
std::map<std::string, FlatpakInstalledRef*> deployed_apps(const std::vector<InstalledRef>& refs) {
  std::map<std::string, FlatpakInstalledRef*> apps;
  for (const auto& ref : refs) {
    const char* name = flatpak_ref_get_name(FLATPAK_REF(ref.get()));
    auto [it, fresh] = apps.emplace(name == nullptr ? "" : name, ref.get());
    if (!fresh && flatpak_installed_ref_get_is_current(ref.get()) != FALSE) {
      it->second = ref.get();
    }
  }
  return apps;
}

std::uint64_t installed_bytes(FlatpakInstalledRef* ref, const std::string& deploy_dir) {
  const std::uint64_t recorded = flatpak_installed_ref_get_installed_size(ref);
  if (recorded != 0 || deploy_dir.empty()) {
    return recorded;
  }
  // Deployments from before sizes were recorded: what their files take now.
  return core::folder_size(core::join_path(deploy_dir, "files"), UINT64_MAX).bytes;
}

std::optional<ProgramEntry> program_of(const FlatpakInstallation& inst, const std::string& id,
                                       FlatpakInstalledRef* ref) {
  const std::string exported =
      core::join_path(inst.path, "exports/share/applications/" + id + ".desktop");
  const auto parsed = parse_desktop_entry(read_text_file(exported));
  if (!safe_app_id(id) || !parsed || !parsed->shown) {
    return std::nullopt;
  }
  const char* deploy_dir = flatpak_installed_ref_get_deploy_dir(ref);
  const char* origin = flatpak_installed_ref_get_origin(ref);
  const std::string deployed = deploy_dir == nullptr ? std::string() : deploy_dir;
  const std::string command = std::string("flatpak uninstall ") + (inst.user ? "--user " : "");
  ProgramEntry p;
  p.display_name = parsed->entry.name;
  p.estimated_kib = (installed_bytes(ref, deployed) + 1023) / 1024;
  p.install_date = deployed.empty() ? std::string() : local_date_of(deployed);
  p.publisher = origin == nullptr ? std::string() : origin;
  p.install_location = core::join_path(core::join_path(inst.path, "app"), id);
  p.uninstall = command + id;
  p.quiet_uninstall = command + "-y " + id;
  DesktopEntry exported_entry = parsed->entry;
  exported_entry.id = id + ".desktop";
  add_identity(exported_entry, p);
  p.flatpak_id = id;
  return p;
}

void add_programs_of(const FlatpakInstallation& inst, std::vector<ProgramEntry>& programs) {
  if (!holds_installation(inst.path)) {
    return;
  }
  g_autoptr(GFile) folder = g_file_new_for_path(inst.path.c_str());
  g_autoptr(FlatpakInstallation) installation =
      flatpak_installation_new_for_path(folder, inst.user ? TRUE : FALSE, nullptr, nullptr);
  if (installation == nullptr) {
    return;
  }
  const auto refs = installed_apps(installation, inst.path);
  for (const auto& [id, ref] : deployed_apps(refs)) {
    if (auto program = program_of(inst, id, ref)) {
      programs.push_back(std::move(*program));
    }
  }
}

std::vector<std::string> conf_files(const std::string& dir) {
  std::vector<std::string> files;
  g_autoptr(GDir) listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (listing == nullptr) {
    return files;
  }
  while (const char* name = g_dir_read_name(listing)) {
    if (g_str_has_suffix(name, ".conf") != FALSE) {
      files.push_back(core::join_path(dir, name));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Each [Installation "ID"] group of the file names its folder by Path.
void add_installations_of(const std::string& conf, std::vector<FlatpakInstallation>& out) {
  g_autoptr(GKeyFile) keys = g_key_file_new();
  if (g_key_file_load_from_file(keys, conf.c_str(), G_KEY_FILE_NONE, nullptr) == FALSE) {
    return;
  }
  g_auto(GStrv) groups = g_key_file_get_groups(keys, nullptr);
  for (gchar** group = groups; *group != nullptr; ++group) {
    if (g_str_has_prefix(*group, "Installation \"") == FALSE) {
      continue;
    }
    g_autofree gchar* path = g_key_file_get_string(keys, *group, "Path", nullptr);
    if (path != nullptr && path[0] == '/') {
      out.push_back({path, false});
    }
  }
}

} // namespace

std::vector<FlatpakInstallation> configured_flatpak_installations(const std::string& config_dir) {
  std::vector<FlatpakInstallation> installations;
  for (const auto& conf : conf_files(core::join_path(config_dir, "installations.d"))) {
    add_installations_of(conf, installations);
  }
  return installations;
}

std::vector<ProgramEntry> flatpak_programs(const std::vector<FlatpakInstallation>& installations) {
  std::vector<ProgramEntry> programs;
  for (const auto& inst : installations) {
    add_programs_of(inst, programs);
  }
  return programs;
}

} // namespace cindral::platform
