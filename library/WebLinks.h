// Links in the server's descriptions: a rich-text label opens only web links (http, https,
// mailto) in the desktop's browser. Descriptions come from the server; a "file:" or other local
// link must never open a program.
#pragma once

class QLabel;

namespace WebLinks {

// Makes `label` open only web links, in the browser.
void Only(QLabel* label);

} // namespace WebLinks
