// Folders and names put together from the profile (title/profile.h) the way
// the kit puts them together, so that the tests hold for whichever title
// the build carries.
#ifndef TESTS_SUPPORT_TITLE_NAMES_H
#define TESTS_SUPPORT_TITLE_NAMES_H

#include <string>
#include <vector>

// The main dialog's caption: the title and " Updata".
std::string MainDialogCaption();
// base\Maker and base\Maker\Folder: the folders an install under base makes.
std::string MakerFolderIn(const std::string& base);
std::string InstallFolderIn(const std::string& base);
// shellFolder\Maker\Title: the program group in a shell folder.
std::string ProgramGroupIn(const std::string& shellFolder);
// base\Folder: the title's folder on its disc or beside update.exe, and a
// name in it as a path relative to base.
std::string TitleFolderIn(const std::string& base);
std::string InTitleFolder(const std::string& name);
// The update list's names that the install list does not hold, and those it
// holds too, in update list order.
std::vector<std::string> UpdateOnlyNames();
std::vector<std::string> NamesInBothLists();
// The install list's entries that lie in a subfolder ("movie/movie01.mpg"),
// in list order, and the subfolder of such an entry ("movie").
std::vector<std::string> SubfolderEntries();
std::string SubfolderOf(const std::string& entry);
// The text with its single-byte letters in upper case, or in lower case when
// that changes nothing; double-byte characters are left alone. The same
// name to the file system, a different one to an exact comparison.
std::string OtherLetterCase(const std::string& text);

#endif
