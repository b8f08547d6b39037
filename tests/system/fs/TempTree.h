#pragma once
// A temporary folder for file-system tests, removed with everything below it (read-only entries
// and paths longer than PATH_MAX included) when the test ends. Paths are native (UTF-8, '/').

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class TempTree {
public:
  TempTree()
  {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/nzq-fs-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()))
      m_root = name.data();
  }
  ~TempTree() { Remove(); }
  // Removes the folder now: a death test's child, which ends without destructors, calls it.
  void Remove()
  {
    if (!m_root.empty())
      RemoveAt(AT_FDCWD, m_root.c_str(), 0);
    m_root.clear();
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  bool Ok() const { return !m_root.empty(); }
  const std::string& Root() const { return m_root; }
  std::string Path(const std::string& relative) const { return m_root + "/" + relative; }

  void File(const std::string& relative, const std::string& contents = "x") const
  {
    std::ofstream(Path(relative), std::ios::binary) << contents;
  }
  void Dir(const std::string& relative) const { mkdir(Path(relative).c_str(), 0777); }
  void ReadOnly(const std::string& relative) const { chmod(Path(relative).c_str(), 0444); }
  bool Exists(const std::string& relative) const
  {
    struct stat st;
    return lstat(Path(relative).c_str(), &st) == 0;
  }

  // Folders nested depth levels deep below relative, each named by nameLength copies of 'd';
  // the whole path can exceed PATH_MAX.
  bool DeepChain(const std::string& relative, int depth, int nameLength) const
  {
    int fd = open(Path(relative).c_str(), O_DIRECTORY | O_RDONLY);
    std::string name(std::size_t(nameLength), 'd');
    for (int i = 0; i < depth && fd >= 0; ++i) {
      if (mkdirat(fd, name.c_str(), 0777) != 0) {
        close(fd);
        return false;
      }
      int next = openat(fd, name.c_str(), O_DIRECTORY | O_RDONLY);
      close(fd);
      fd = next;
    }
    if (fd < 0)
      return false;
    close(fd);
    return true;
  }

private:
  // Removes name below the folder parentFd, walking by descriptors so that no path grows long.
  static void RemoveAt(int parentFd, const char* name, int level)
  {
    if (level > 256)
      return;
    fchmodat(parentFd, name, 0777, 0);
    if (unlinkat(parentFd, name, 0) == 0)
      return;
    int fd = openat(parentFd, name, O_DIRECTORY | O_RDONLY | O_NOFOLLOW);
    if (fd >= 0) {
      if (DIR* dir = fdopendir(fd)) {
        std::vector<std::string> entries;
        while (dirent* e = readdir(dir)) {
          std::string entry = e->d_name;
          if (entry != "." && entry != "..")
            entries.push_back(entry);
        }
        for (const std::string& entry : entries)
          RemoveAt(dirfd(dir), entry.c_str(), level + 1);
        closedir(dir);
      } else {
        close(fd);
      }
    }
    unlinkat(parentFd, name, AT_REMOVEDIR);
  }

  std::string m_root;
};
