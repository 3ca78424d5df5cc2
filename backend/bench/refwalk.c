/* refwalk: the bench's measuring stick, a single-thread walk with nothing in it but the system
 * calls a walk cannot do without. Every ratio `make bench` prints is a tool's time over this
 * one's on the same tree, so it must stay this small: per folder one openat, getdents64 into a
 * 64 KiB buffer until it is empty, one close; per entry d_type decides, and only entries that
 * are neither folders nor links (or whose type the listing leaves unknown) cost one fstatat
 * relative to the folder. Nothing is allocated per entry except the records a mode keeps.
 *
 * The rules are the storage walks' own: the start is depth 0 and is followed if it is a link,
 * no link below it is, a folder at the maximum depth is not opened, whatever cannot be opened
 * or examined is passed over, and every entry that is neither a folder nor a link counts as a
 * file of st_size bytes, in listing order.
 *
 *   refwalk size DIR [MAXDEPTH]                        -> bytes files
 *   refwalk large DIR [MINBYTES MAXDEPTH CAP KEEP]     -> kept candidates largest
 *       (52428800 6 200 100: stops at CAP candidates, keeps the KEEP largest, ties in walk order)
 *   refwalk dups DIR [MINBYTES MAXDEPTH]               -> groups files-in-groups held
 *       (10241 5: every file at or above MINBYTES held as {size, full path}, then grouped)
 * and, on stderr, "elapsed SECONDS" of the walk and its report alone, without loading the process.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kListBytes = 64 * 1024, kMaxLevels = 256, kPathBytes = 1 << 16 };

enum Mode { kSize, kLarge, kDups };

/* A file a search holds on to, with its path written out as a search must return it. */
struct Held {
  uint64_t size;
  char* path;
};

struct Walk {
  enum Mode mode;
  uint64_t max_depth, min_bytes, cap;
  uint64_t bytes, files;
  int stopped;
  struct Held* held;
  size_t held_count, held_room;
  char* listing[kMaxLevels + 1]; /* one getdents64 buffer per level, made on first use */
  char path[kPathBytes];         /* the current folder's path with a trailing '/' */
};

static int is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

static void hold(struct Walk* w, uint64_t size, size_t path_len, const char* name) {
  if (w->held_count == w->held_room) {
    w->held_room = w->held_room ? w->held_room * 2 : 256;
    w->held = realloc(w->held, w->held_room * sizeof *w->held);
    if (!w->held) {
      perror("refwalk");
      exit(1);
    }
  }
  const size_t name_len = strlen(name);
  char* path = malloc(path_len + name_len + 1);
  if (!path) {
    perror("refwalk");
    exit(1);
  }
  memcpy(path, w->path, path_len);
  memcpy(path + path_len, name, name_len + 1);
  w->held[w->held_count].size = size;
  w->held[w->held_count].path = path;
  ++w->held_count;
}

static void count_file(struct Walk* w, uint64_t size, size_t path_len, const char* name) {
  w->bytes += size;
  ++w->files;
  if (w->mode != kSize && size >= w->min_bytes) {
    hold(w, size, path_len, name);
    if (w->mode == kLarge && w->held_count >= w->cap) {
      w->stopped = 1;
    }
  }
}

static void list_folder(struct Walk* w, int fd, uint64_t depth, size_t path_len);

/* Goes into a sub-folder of the folder open as `fd`, its path extended by the name. */
static void enter(struct Walk* w, int fd, const char* name, uint64_t depth, size_t path_len) {
  const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (child < 0) {
    return;
  }
  size_t child_len = path_len;
  const size_t name_len = strlen(name);
  if (w->mode != kSize && path_len + name_len + 2 < kPathBytes) {
    memcpy(w->path + path_len, name, name_len);
    w->path[path_len + name_len] = '/';
    child_len = path_len + name_len + 1;
  }
  list_folder(w, child, depth, child_len);
  close(child);
}

/* One entry at `depth` of the folder open as `fd`. */
static void visit(struct Walk* w, int fd, const char* name, unsigned char type, uint64_t depth,
                  size_t path_len) {
  if (is_dot_or_dotdot(name) || type == DT_LNK) {
    return;
  }
  if (type == DT_DIR) {
    if (depth < w->max_depth) {
      enter(w, fd, name, depth, path_len);
    }
    return;
  }
  struct stat st;
  if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) {
    return;
  }
  if (S_ISDIR(st.st_mode)) { /* only when the listing could not say */
    if (depth < w->max_depth) {
      enter(w, fd, name, depth, path_len);
    }
    return;
  }
  count_file(w, (uint64_t)st.st_size, path_len, name);
}

/* Reads the folder open as `fd`, which sits at `depth`; its entries are one level deeper. */
static void list_folder(struct Walk* w, int fd, uint64_t depth, size_t path_len) {
  if (depth >= kMaxLevels) {
    return;
  }
  if (!w->listing[depth] && !(w->listing[depth] = malloc(kListBytes))) {
    perror("refwalk");
    exit(1);
  }
  char* buf = w->listing[depth];
  while (!w->stopped) {
    const ssize_t got = getdents64(fd, buf, kListBytes);
    if (got <= 0) {
      return;
    }
    for (ssize_t at = 0; at < got && !w->stopped;) {
      const struct dirent64* entry = (const struct dirent64*)(buf + at);
      visit(w, fd, entry->d_name, entry->d_type, depth + 1, path_len);
      at += entry->d_reclen;
    }
  }
}

/* Largest first; equal sizes keep walk order (insertion sort: at most CAP records). */
static void sort_largest_first(struct Held* held, size_t count) {
  for (size_t i = 1; i < count; ++i) {
    const struct Held moving = held[i];
    size_t k = i;
    for (; k > 0 && held[k - 1].size < moving.size; --k) {
      held[k] = held[k - 1];
    }
    held[k] = moving;
  }
}

static int by_size(const void* a, const void* b) {
  const uint64_t x = ((const struct Held*)a)->size;
  const uint64_t y = ((const struct Held*)b)->size;
  return x < y ? -1 : x > y;
}

static void report_dups(struct Walk* w) {
  qsort(w->held, w->held_count, sizeof *w->held, by_size);
  size_t groups = 0, grouped = 0;
  for (size_t i = 0; i < w->held_count;) {
    size_t end = i + 1;
    while (end < w->held_count && w->held[end].size == w->held[i].size) {
      ++end;
    }
    if (end - i >= 2) {
      ++groups;
      grouped += end - i;
    }
    i = end;
  }
  printf("%zu %zu %zu\n", groups, grouped, w->held_count);
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static uint64_t arg_or(int argc, char** argv, int index, uint64_t fallback) {
  return argc > index ? strtoull(argv[index], NULL, 10) : fallback;
}

static int usage(void) {
  fprintf(stderr, "usage: refwalk size DIR [MAXDEPTH] | large DIR [MINBYTES MAXDEPTH CAP KEEP]"
                  " | dups DIR [MINBYTES MAXDEPTH]\n");
  return 2;
}

int main(int argc, char** argv) {
  static struct Walk w;
  if (argc < 3) {
    return usage();
  }
  const char* mode = argv[1];
  const char* dir = argv[2];
  uint64_t keep = 0;
  if (strcmp(mode, "size") == 0) {
    w.mode = kSize;
    w.max_depth = arg_or(argc, argv, 3, UINT64_MAX);
  } else if (strcmp(mode, "large") == 0) {
    w.mode = kLarge;
    w.min_bytes = arg_or(argc, argv, 3, 52428800);
    w.max_depth = arg_or(argc, argv, 4, 6);
    w.cap = arg_or(argc, argv, 5, 200);
    keep = arg_or(argc, argv, 6, 100);
  } else if (strcmp(mode, "dups") == 0) {
    w.mode = kDups;
    w.min_bytes = arg_or(argc, argv, 3, 10241);
    w.max_depth = arg_or(argc, argv, 4, 5);
  } else {
    return usage();
  }
  const double start = now();
  struct stat st;
  if (stat(dir, &st) != 0) {
    perror(dir);
    return 1;
  }
  snprintf(w.path, sizeof w.path, "%s/", dir);
  if (!S_ISDIR(st.st_mode)) {
    count_file(&w, (uint64_t)st.st_size, 0, dir);
  } else if (w.max_depth > 0) {
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      perror(dir);
      return 1;
    }
    list_folder(&w, fd, 0, strlen(w.path));
    close(fd);
  }
  if (w.mode == kSize) {
    printf("%llu %llu\n", (unsigned long long)w.bytes, (unsigned long long)w.files);
  } else if (w.mode == kLarge) {
    sort_largest_first(w.held, w.held_count);
    const size_t kept = w.held_count < keep ? w.held_count : (size_t)keep;
    printf("%zu %zu %llu\n", kept, w.held_count, kept ? (unsigned long long)w.held[0].size : 0ULL);
  } else {
    report_dups(&w);
  }
  fflush(stdout);
  fprintf(stderr, "elapsed %.6f\n", now() - start);
  return 0;
}
