// The journal of an update: which installed files it is swapping for new
// ones, and how far it got. It lies in the installation folder from the
// moment the first draft is written until the last kept file is gone, so
// that a start after a run that was ended can put the title back.
//
// Its text, code page 932, one line each:
//   kit update journal 1
//   phase drafting | swapping | committed
//   file 1 <name>      a name of the lists whose installed copy is replaced
//   file 0 <name>      a name the update adds (no installed copy before)
//   end
#ifndef ENGINE_UPDATE_JOURNAL_H
#define ENGINE_UPDATE_JOURNAL_H

#include <cstddef>
#include <cstdlib>

#include "engine/package_list.h"

// Files beside each installed file while an update runs: the new copy
// before it is swapped in, and the old copy after it was swapped out.
constexpr char kDraftSuffix[] = ".~new";
constexpr char kKeptSuffix[] = ".~old";
// The same, as the file functions take them.
constexpr wchar_t kDraftSuffixW[] = L".~new";
constexpr wchar_t kKeptSuffixW[] = L".~old";
// In the installation folder.
constexpr char kJournalName[] = "~update.journal";
constexpr char kJournalDraftName[] = "~update.journal.~new";

enum class UpdatePhase {
    kDrafting,   // new copies are being written; nothing installed has changed
    kSwapping,   // installed files are being swapped for their new copies
    kCommitted,  // every new copy is in; the old ones are being deleted
};

struct JournalEntry {
    char name[kPackageNameBytes];
    bool hadOld;
};

struct UpdateJournal {
    UpdatePhase phase = UpdatePhase::kDrafting;
    JournalEntry* entries = nullptr;
    size_t count = 0;

    UpdateJournal() = default;
    UpdateJournal(const UpdateJournal&) = delete;
    UpdateJournal& operator=(const UpdateJournal&) = delete;
    ~UpdateJournal() { free(entries); }

    // Room for this many entries, none filled.
    void Reserve(size_t capacity);
    // Appends an entry; false when the name does not fit.
    bool Add(const char* name, bool hadOld);

    // The journal's text into a new buffer the caller releases with
    // free; textBytes says its length.
    char* Format(size_t* textBytes) const;
    // False, and nothing held, for a text that is not a whole journal.
    bool Parse(const char* text, size_t textBytes);
};

#endif
