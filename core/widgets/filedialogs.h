#pragma once
// The file and folder dialogs of every window, behind a seam: a test cannot click through a real
// dialog, so it installs a handler that records the request and answers with a path
// (tests/support/file_dialog_recorder.h). Windows pass their filters as the system's texts write
// them, "Text File|*.txt|All Files|*.*"; the real dialog translates them.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

enum class FileDialogKind { Open, OpenMany, Save, Folder };

struct FileDialogRequest {
    FileDialogKind Kind = FileDialogKind::Open;
    QString Caption;    // the dialog's title; empty for the platform's own
    QString Dir;        // the folder it starts in, or a file there to preselect
    QString Filter;     // "Name|*.a;*.b|Name|*.c"; empty for every file
    QString DefaultExt; // given to a typed name without extension ("txt" or ".txt")
};

// The chosen paths: one for Open, Save and Folder, any number for OpenMany; none when cancelled.
using FileDialogHandler = std::function<QStringList(QWidget *parent, const FileDialogRequest &request)>;

// Installs a handler in place of the real dialogs; an empty one restores them. Returns the
// previous handler.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// Each returns the chosen path, or an empty text (list) when the user cancelled.
QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter = {},
                        const QString &defaultExt = {});
QStringList GetOpenFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter = {},
                             const QString &defaultExt = {});
QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter = {},
                        const QString &defaultExt = {});
// The folder dialog; a new folder may be typed.
QString GetExistingDirectory(QWidget *parent, const QString &caption, const QString &dir);

// "Name|*.a;*.b|Name|*.c" as Qt writes it, "Name (*.a *.b);;Name (*.c)"; "*.*" becomes "*", since a
// Linux file need not have an extension.
QString QtFileFilter(const QString &filter);
