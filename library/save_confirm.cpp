#include "library/save_confirm.h"

#include "library/library_cipher.h"
#include "library/library_file.h"
#include "library/file_names.h"
#include "library/work_files.h"
#include "library/option_flags.h"
#include "library/library_store_helpers.h"
#include "library/program_state.h"
#include "library/title_model.h"
#include "platform/message_box.h"

namespace library::PassModule1 {

int16_t ConfirmSaveLibrary(library::TitleModel& titles, int16_t& allowCancel, int16_t reason) {
    QString text;
    int position = 0;
    switch (reason) {
    case TitlesChanged:
        text = QStringLiteral("タイトルが更新されたので現在のライブラリを上書き保存しますか？");
        position = library::OptionFlags::SaveOnTitleChange;
        break;
    case LibraryClosing:
        text = QStringLiteral("ライブラリを閉じるときの確認です。") + QStringLiteral("\r\n") +
               QStringLiteral("現在開いているライブラリを上書き保存しますか？");
        position = library::OptionFlags::SaveOnClose;
        break;
    case ItemsReceived:
        text = QStringLiteral("受信した項目を追加しました。現在のライブラリを上書き保存しますか？");
        position = library::OptionFlags::SaveOnTitleChange;
        break;
    default:
        return 0;
    }

    const library::ProgramState& ps = library::programState();
    if (!library::HairetsuCHAOS::HaveFile(ps.LibraryPath)) return 0;
    if (library::OptionFlags::Read(ps.OptionFlags, library::OptionFlags::OverwriteForbidden) != 0) return 0;

    switch (library::OptionFlags::Read(ps.OptionFlags, position)) {
    case 1: {
        const int buttons = allowCancel != 0 ? platform::vbYesNoCancel : platform::vbYesNo;
        const int answer = platform::msgBox(text, buttons | platform::vbQuestion, QStringLiteral("確認の要求"));
        if (answer == platform::vbCancel) return -1;
        if (answer != platform::vbYes) return 0;
        break;
    }
    case 2:
        break;
    default:
        return 0;
    }

    const bool renewKey = library::OptionFlags::Read(ps.OptionFlags, library::OptionFlags::KeyFileMode) == 2;
    // The paths are copied: a save may show messages, and the message loop
    // must not change what is being saved under our feet.
    const QString libPath = ps.LibraryPath, keyPath = ps.KeyFilePath, code = ps.LibraryAccessCode;
    const int16_t result = SaveLibraryFile(titles, libPath, keyPath, renewKey, code);
    library::ClearTempFiles();
    if (result != 0 && reason == LibraryClosing) {
        // A library that closes is never held open by a save that cannot
        // run (a read-only medium, a full drive, a library open in another
        // copy) or that the user declined: what was not saved is said, and
        // the close goes on; this copy's own changes, if it has any, are
        // asked about next and can go under another name.
        if (result != OverwriteDeclined) ShowErrorMessage(0, result);
        // Declined with nothing of this copy's own to lose: the user's own
        // answer needs no report.
        if (result == OverwriteDeclined && !titles.changed()) return NotSavedOnClose;
        const QString what =
            result == OverwriteDeclined
                ? QStringLiteral("他のプログラムによる変更を残すため、ライブラリファイルを上書き保存しませんでした。")
                : QStringLiteral("ライブラリを閉じるときの上書き保存ができませんでした。");
        const QString changes =
            titles.changed()
                ? QStringLiteral("このプログラムで加えた変更は保存されていません。") + QStringLiteral("\r\n") +
                      QStringLiteral("続けて[名前を付けて保存]から、別のファイルに保存できます。")
                : QStringLiteral("このプログラムで加えた変更はありません。ライブラリファイルは以前のままです。");
        platform::msgBox(what + QStringLiteral("\r\n") + changes + QStringLiteral("\r\n\r\n") +
                             QStringLiteral("ライブラリファイル:") + libPath,
                         platform::vbInformation, QStringLiteral("報告"));
        return NotSavedOnClose;
    }
    if (result != 0) {
        ShowErrorMessage(0, result);
        return -1;
    }
    titles.setChanged(false);
    return 0;
}

}  // namespace library::PassModule1
