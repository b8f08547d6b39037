#include "system/fs/LTmpFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "tests/system/fs/TempTree.h"

namespace {

// The name part after the last separator.
std::string NameOf(const XAString<char>& path)
{
  std::string p = path.CStr();
  return p.substr(p.find_last_of("/\\") + 1);
}

bool IsHexName(const std::string& name, const std::string& extension)
{
  if (name.size() != 10 + extension.size() || name.compare(0, 2, "xy") != 0)
    return false;
  for (std::size_t i = 2; i < 10; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(static_cast<unsigned char>(name[i])))
      return false;
  return name.compare(10, std::string::npos, extension) == 0;
}

// Makes the folder current for the scope, for names relative to it.
class CurrentDir {
public:
  explicit CurrentDir(const std::string& folder)
  {
    char buffer[PATH_MAX] = {};
    if (getcwd(buffer, sizeof buffer))
      m_previous = buffer;
    m_ok = chdir(folder.c_str()) == 0;
  }
  ~CurrentDir()
  {
    if (!m_previous.empty() && chdir(m_previous.c_str()) != 0)
      ADD_FAILURE() << "cannot return to " << m_previous;
  }
  bool Ok() const { return m_ok; }

private:
  std::string m_previous;
  bool m_ok { false };
};

} // namespace

class TmpFile : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(tree.Ok()); }
  TempTree tree;
};

TEST_F(TmpFile, CreatePicksAFreshNameWithoutMakingTheFile)
{
  LTmpFile tmp;
  ASSERT_TRUE(tmp.Create(true, tree.Root().c_str(), "nzq"));
  const std::string name = NameOf(tmp);
  EXPECT_TRUE(IsHexName(name, ".nzq")) << name;
  EXPECT_EQ(std::string(tmp.CStr()), tree.Path(name));
  EXPECT_FALSE(tree.Exists(name));
  EXPECT_TRUE(tmp.Owns());

  LTmpFile plain;
  ASSERT_TRUE(plain.Create(false, tree.Root().c_str(), ""));
  EXPECT_TRUE(IsHexName(NameOf(plain), "")) << plain.CStr();
  EXPECT_FALSE(plain.Owns());

  // In the current folder when none is given.
  CurrentDir here(tree.Root());
  ASSERT_TRUE(here.Ok());
  LTmpFile local;
  ASSERT_TRUE(local.Create(true, nullptr, "tmp"));
  EXPECT_EQ(std::string(local.CStr()), tree.Path(NameOf(local)));
}

TEST_F(TmpFile, NamesOfFilesCreatedMeanwhileAreNotGivenAgain)
{
  LTmpFile first;
  ASSERT_TRUE(first.Create(true, tree.Root().c_str(), "nzq"));
  tree.File(NameOf(first));
  LTmpFile second;
  ASSERT_TRUE(second.Create(true, tree.Root().c_str(), "nzq"));
  EXPECT_NE(NameOf(first), NameOf(second));
  EXPECT_FALSE(tree.Exists(NameOf(second)));
}

TEST_F(TmpFile, OwnedPathsAreDeletedUnlessDetached)
{
  tree.File("kept.nzq");
  tree.File("gone.nzq");
  tree.Dir("folder");
  tree.Dir("folder/sub");
  tree.File("folder/sub/a.bin");
  {
    LTmpFile kept(tree.Path("kept.nzq").c_str());
    LTmpFile gone(tree.Path("gone.nzq").c_str());
    LTmpFile folder(tree.Path("folder").c_str());
    kept.Detach();
    EXPECT_EQ(std::string(kept.CStr()), tree.Path("kept.nzq")); // the path stays readable
  }
  EXPECT_TRUE(tree.Exists("kept.nzq"));
  EXPECT_FALSE(tree.Exists("gone.nzq"));
  EXPECT_FALSE(tree.Exists("folder"));

  // Set and Create first remove what was owned before.
  tree.File("one");
  tree.File("two");
  LTmpFile tmp(tree.Path("one").c_str());
  tmp.Set(tree.Path("two").c_str());
  EXPECT_FALSE(tree.Exists("one"));
  ASSERT_TRUE(tmp.Create(true, tree.Root().c_str(), "x"));
  EXPECT_FALSE(tree.Exists("two"));
  tmp.Remove();
  EXPECT_TRUE(tmp.IsEmpty());
  EXPECT_FALSE(tmp.Owns());
}

TEST_F(TmpFile, CreateMakesMissingFoldersAndFailsWhereItCannot)
{
  LTmpFile tmp;
  ASSERT_TRUE(tmp.Create(true, tree.Path("a/b").c_str(), "nzq"));
  EXPECT_TRUE(tree.Exists("a/b"));

  tree.File("plain");
  LTmpFile blocked;
  EXPECT_FALSE(blocked.Create(true, tree.Path("plain/sub").c_str(), "nzq"));
  EXPECT_TRUE(blocked.IsEmpty());
  EXPECT_FALSE(blocked.Owns());
  EXPECT_TRUE(tree.Exists("plain"));
}

TEST_F(TmpFile, NothingIsOwnedThatWasNotNamed)
{
  // An empty path would otherwise stand for the current folder.
  tree.File("stay");
  {
    CurrentDir here(tree.Root());
    ASSERT_TRUE(here.Ok());
    LTmpFile empty("");
    EXPECT_FALSE(empty.Owns());
  }
  EXPECT_TRUE(tree.Exists("stay"));
  // A pattern would delete whatever it matches.
  tree.File("a1.nzq");
  tree.File("a2.nzq");
  {
    LTmpFile pattern(tree.Path("a*.nzq").c_str());
  }
  EXPECT_TRUE(tree.Exists("a1.nzq"));
  EXPECT_TRUE(tree.Exists("a2.nzq"));
}
