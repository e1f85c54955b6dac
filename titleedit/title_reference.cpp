/*
 * Turns one library row into the caption and text of the reference view, taking the text from the
 * field that fits the title's kind.
 */
#include "titleedit/title_reference.h"

#include "library/password_mask.h"
#include "library/title_record.h"
#include "mainwin/main_window_commands.h"

namespace titleedit {

TitleReference MakeTitleReference(const library::TitleRecord& row, bool maskPassword) {
    using mainwin::TQ5Form2BV;
    TitleReference view;
    const bool protectedFolder = TQ5Form2BV::TitleStyleOf(row.SubItems(library::TitleKind)) != mainwin::StyleOther;
    view.data = row.SubItems(protectedFolder ? library::ProtectedFolderRecord : library::DataField);
    // Masking follows the choice of field, so it covers protected-folder records as well as
    // ordinary data.
    if (maskPassword) view.data = library::MaskTitleData(row.SubItems(library::TitleKind), view.data);
    view.caption = row.SubItems(library::FolderKey) + QLatin1Char('\\') + row.Text +
                   QStringLiteral(" - タイトル参照");
    return view;
}

}  // namespace titleedit
