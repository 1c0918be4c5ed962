// lsp.h — what the language server is made of: the messages of the protocol over
// standard input and output (module protocol), the open documents and the dispatch of
// what the client sends (module server, whose run and resets the driver declares), and
// the answers about one document, made from the records of its check (module answers).
// JSON through nlohmann's library, which only this folder includes.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "check/check.h"

namespace tlg {

typedef nlohmann::json Json;

// ---- Messages (module protocol) -----------------------------------------------------

// The body of the next message, framed by its Content-Length header; false at the end
// of the input or on a header that cannot be read.
bool Read_Message(std::string *body);
// Whether more of what the client sent waits to be read: work on what it sent before
// may then be left for later.
bool Message_Waiting();
void Write_Message(const std::string &body);

// ---- One document and the answers about it (module answers) ---------------------------

struct Document {
    std::string uri;
    std::string text;
    Check_Result check;
    bool checked;              // check describes text as it is
    std::vector<std::size_t> line_starts;   // the offset of each line's first byte
};

// Positions count characters in UTF-16 units unless the client takes UTF-8.
extern bool Utf8_Positions;

void Check_Document(Document *document);
std::size_t Offset_Of(const Document &document, const Json &position);
Json Diagnostics_Of(const Document &document);
Json Hover(const Document &document, std::size_t offset);
Json Definition(const Document &document, std::size_t offset);
Json References(const Document &document, std::size_t offset, bool with_definition);
Json Document_Symbols(const Document &document);
Json Completion(const Document &document);

}  // namespace tlg
