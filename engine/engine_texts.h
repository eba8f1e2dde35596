// Every message text and caption the engine shows, spelled once.
#ifndef ENGINE_ENGINE_TEXTS_H
#define ENGINE_ENGINE_TEXTS_H

// Captions and messages are program texts in code page 932, turned into UTF-16 by
// DisplayText::Program before they are shown.
constexpr char kCaptionConfirm[] = "確認";
constexpr char kCaptionFinished[] = "終了";
constexpr char kCaptionError[] = "Error";

constexpr char kUpdateCompleted[] = "アップデートが完了しました。";
constexpr char kUpdateFailed[] =
    "アップデートが正常に行われませんでした。\nもう一度ご確認の上、アップデートを行ってください。";

// Formats go through DisplayText::Format, whose %s take the .text of another display text, not
// these bytes.
constexpr char kPackageFileBrokenFormat[] =
    "%s\nが見つからないか、壊れています。\nダウンロードしたファイルをもう一度展開してください。";
constexpr char kFileInUseFormat[] =
    "%s\nは他のプログラムが使用中です。\nゲームを終了してから［再試行］を押してください。";
constexpr char kUpdateRepaired[] =
    "前回のアップデートが途中で終了していたため、元の状態に戻しました。";
constexpr char kUpdatingFileFormat[] = "%s を更新しています…";

// Takes a drive text, then the free megabytes, then the megabytes needed, in that order.
constexpr char kNoSpaceFormat[] =
    "%s ドライブの空き容量が足りません。\n今現在のドライブの容量は %dMです。\nインストールするには 約%dMの容量が必要です。";
constexpr char kChainNotMadeFormat[] = "%s フォルダを作成できませんでした。";
constexpr char kCreateFolderFormat[] = "%s\nフォルダを作成します。\nよろしいですか？";
constexpr char kInstallCompleted[] = "インストールが完了しました。";
constexpr char kUninstallQuestionFormat[] =
    "%s のアンインストールを開始します。\n開始してもよろしいですか？";
constexpr char kUninstallCompleted[] = "アンインストールが完了しました。";
constexpr char kUninstallFailed[] =
    "アンインストールが正常に行われませんでした。\nもう一度ご確認の上、アンインストールを行ってください。";

constexpr char kStatusRegistry[] = "レジストリにゲーム情報を書き込んでいます。";
constexpr char kStatusStartMenu[] = "スタートメニューに登録しています。";

constexpr char kBrowseTitle[] = "フォルダを選択してください";
constexpr char kBrowseInvalidFolder[] = "不正なフォルダです";
// Names the shell call SHGetMalloc in its text, kept in plain ASCII like the Error caption.
constexpr char kBrowseNoAllocator[] = "SHGetMalloc Error";

constexpr char kShortcutReadme[] = "README";
constexpr char kShortcutUninstall[] = "アンインストール";
// A file name rather than a shown text.
constexpr char kReadmeName[] = "readme.txt";

#endif
