#include "base/path_service.h"

#include <stdint.h>

#include <unordered_map>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/lazy_instance.h"
#include "base/synchronization/lock.h"

namespace base {

namespace {

typedef std::unordered_map<int, FilePath> PathMap;

// One entry of the provider list, which only ever grows at its head.
struct Provider {
  PathService::ProviderFunc func;
  Provider* next;
  bool is_static;  // One of the two built-in entries, never freed.
};

Provider base_provider = {PathProvider, nullptr, true};
Provider base_provider_win = {PathProviderWin, &base_provider, true};

}  // namespace

struct PathData {
  PathData() : providers(&base_provider_win) {}

  Lock lock;
  PathMap cache;      // Answers of the providers, and overrides asked for.
  PathMap overrides;  // Set by Override; kept until replaced.
  Provider* providers;
  // Counts overrides. An answer computed while it changed may derive from a
  // replaced path, and is not cached.
  uint64_t override_generation = 0;
};

namespace {

LazyInstance<PathData>::Leaky g_path_data = LAZY_INSTANCE_INITIALIZER;

PathData* GetPathData() {
  return g_path_data.Pointer();
}

}  // namespace

// static
bool PathService::Get(int key, FilePath* result) {
  PathData* path_data = GetPathData();

  // Never cached: the current directory may change at any time.
  if (key == DIR_CURRENT)
    return GetCurrentDirectory(result);

  for (;;) {
    Provider* provider;
    uint64_t generation;
    {
      AutoLock scoped_lock(path_data->lock);
      PathMap::const_iterator it = path_data->cache.find(key);
      if (it != path_data->cache.end()) {
        *result = it->second;
        return true;
      }
      it = path_data->overrides.find(key);
      if (it != path_data->overrides.end()) {
        path_data->cache[key] = it->second;
        *result = it->second;
        return true;
      }
      provider = path_data->providers;
      generation = path_data->override_generation;
    }

    // Providers run without the lock: they may ask for other keys.
    FilePath path;
    for (; provider; provider = provider->next) {
      if (provider->func(key, &path))
        break;
      path = FilePath();
    }

    if (!path.empty() && path.ReferencesParent())
      path = MakeAbsoluteFilePath(path);

    {
      AutoLock scoped_lock(path_data->lock);
      // An override came in while the providers ran: the answer may be stale
      // (or an override for |key| now exists), so look again.
      if (generation != path_data->override_generation)
        continue;
      if (path.empty())
        return false;
      path_data->cache[key] = path;
    }
    *result = path;
    return true;
  }
}

// static
bool PathService::Override(int key, const FilePath& path) {
  return OverrideAndCreateIfNeeded(key, path, false, true);
}

// static
bool PathService::OverrideAndCreateIfNeeded(int key,
                                            const FilePath& path,
                                            bool is_absolute,
                                            bool create) {
  PathData* path_data = GetPathData();

  FilePath file_path = path;
  if (create && !PathExists(file_path) && !CreateDirectory(file_path))
    return false;

  if (!is_absolute) {
    file_path = MakeAbsoluteFilePath(file_path);
    if (file_path.empty())
      return false;
  }

  AutoLock scoped_lock(path_data->lock);
  // Other keys may derive from this one: forget every cached answer.
  path_data->cache.clear();
  path_data->overrides[key] = file_path;
  ++path_data->override_generation;
  return true;
}

// static
void PathService::RegisterProvider(ProviderFunc func, int, int) {
  PathData* path_data = GetPathData();

  Provider* provider = new Provider;
  provider->func = func;
  provider->is_static = false;

  AutoLock scoped_lock(path_data->lock);
  provider->next = path_data->providers;
  path_data->providers = provider;
}

}  // namespace base
