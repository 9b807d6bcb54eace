#pragma once
// Links to local files in the HTML record views. A value that names an existing file becomes a
// link with a type icon; its address starts with a fixed pseudo-address that reaches no host, so
// that the record views can take such links themselves and open the file on the desktop.
#include <QString>

// The host word of that pseudo-address, and the whole prefix "http://<host word>/".
inline constexpr char kLocalFileHost[] = "localfile.invalid";
QString LocalFilePrefix();

// s unchanged unless it names an existing file with an extension; then
// <a href="PREFIX/path"><img src="icon">name</a>. appDir (ending with "/") holds the type icons.
QString ConvertFileToLink(const QString &s, const QString &appDir);
QString ConvertFileToLink(const QString &s); // icons of the program folder
// That link for a file whether or not it exists: the address percent-encoded, the icon and the
// file name escaped for HTML, so that no character of a file name is read as markup.
QString ViewFileLink(const QString &file, const QString &appDir);

// The link an editor's file button writes into a link column: <a href="file://path"
// target="_blank"><img src="appDir + extension + .jpg"></A>, the path with "/" for every "\".
// Both values are escaped for the attribute (&, <, >, "), so that a path holding them cannot end
// the attribute early; an ordinary path reads as it is.
QString FileLinkText(const QString &path, const QString &appDir);

// The target of the first href="..." of a link without a leading "file://", in native
// separators and the case it was written in, with the attribute escapes undone; "" when there is
// none.
QString GetFileNameFromLink(const QString &link);
// The source of the first <img src="..."> in the same way; for a text that is itself an existing
// file, the type icon appDir + extension + ".jpg"; else "".
QString GetImageNameFromLink(const QString &link, const QString &appDir);
QString GetImageNameFromLink(const QString &link);

// The file a clicked record-view address points at (the prefix stands for "file://", every
// percent-encoded character decoded); "" when the address does not hold the prefix.
QString LocalFileOfViewLink(const QString &address);
