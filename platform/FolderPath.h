#pragma once

#include <QString>

// The folder as the start of a path: with a separator at its end, the native one added when it
// has neither that nor '/'. An empty folder becomes the bare separator, as a typed empty folder
// means the root.
QString WithTrailingSeparator(const QString& folder);

// A file in a folder; an empty folder leaves the name alone (relative to the current folder).
QString PathInFolder(const QString& folder, const QString& name);
