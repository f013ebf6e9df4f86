// ProjectSummaryContent: what the main view puts into the project summary page: the nodes by
// group, the PDO links, the COB-IDs in use, and per node with a description its
// communication parameters, its valid PDOs and, when asked, all of its objects.
#pragma once

class CanOpenConfig;
struct PrintDocument;

// The short product name the page carries.
inline constexpr const char16_t* kSummaryApplicationName = u"ZEK CANopen";

// Sets the document's application name and heading (projectName, the name the views show;
// null: the project's given name, else the word for an unnamed project) and appends the
// sections in order. Any failed allocation or row ends the fill with false; what was
// appended stays in the document, which the caller frees. Every text goes into the document
// as it stands: the page writer escapes it.
bool FillProjectSummary(PrintDocument* document, const CanOpenConfig* project, bool printAllObjects,
                        const char16_t* projectName = nullptr);
