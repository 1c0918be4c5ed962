// server.cpp — the language server (--lsp): the documents the client has open, each
// checked again when it changes, with its reports sent as diagnostics; and the requests
// about them answered from their records. A change that is followed at once by another
// is checked only once both have come.
#include <map>

#include "diagnostics/diagnostics.h"
#include "driver/driver.h"
#include "lsp/lsp.h"

#ifndef TLGEN_VERSION
#define TLGEN_VERSION "0.0.0"
#endif

namespace tlg {

// The protocol's error codes.
constexpr int METHOD_NOT_FOUND = -32601, INVALID_REQUEST = -32600, PARSE_ERROR = -32700,
              SERVER_NOT_INITIALIZED = -32002;

bool Utf8_Positions;
static std::map<std::string, Document> documents;   // by their URI
static bool initialized, shut_down;

void Reset_Server()
{
    Utf8_Positions = false;
    documents.clear();
    initialized = shut_down = false;
}

static void send(const Json &message)
{
    Write_Message(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

static void answer(const Json &id, const Json &result)
{
    send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

static void answer_error(const Json &id, int code, const std::string &message)
{
    send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", Json{{"code", code}, {"message", message}}}});
}

static void publish(const Document &document)
{
    send(Json{{"jsonrpc", "2.0"},
              {"method", "textDocument/publishDiagnostics"},
              {"params", Json{{"uri", document.uri}, {"diagnostics", Diagnostics_Of(document)}}}});
}

// Every document changed since it was last checked is checked, and its diagnostics sent.
static void check_changed()
{
    for (auto &entry : documents)
        if (!entry.second.checked) {
            Check_Document(&entry.second);
            publish(entry.second);
        }
}

// ---- What the client sends ----------------------------------------------------------

// UTF-8 positions where the client offers them (the protocol's positionEncodings, or
// the older offsetEncoding), else UTF-16, which every client understands.
static Json initialize(const Json &params)
{
    Json capabilities = params.value("capabilities", Json::object());
    Json offered = capabilities.value("general", Json::object()).value("positionEncodings", Json::array());
    Json older = capabilities.value("offsetEncoding", Json::array());
    for (const Json &encoding : {offered, older})
        if (encoding.is_array())
            for (const Json &name : encoding)
                if (name == "utf-8") Utf8_Positions = true;
    const char *encoding = Utf8_Positions ? "utf-8" : "utf-16";
    initialized = true;
    Json result{{"capabilities",
                 Json{{"positionEncoding", encoding},
                      {"textDocumentSync", Json{{"openClose", true}, {"change", 1}}},
                      {"hoverProvider", true},
                      {"definitionProvider", true},
                      {"referencesProvider", true},
                      {"documentSymbolProvider", true},
                      {"completionProvider", Json::object()}}},
                {"serverInfo", Json{{"name", "tlgen"}, {"version", TLGEN_VERSION}}}};
    if (older.is_array() && !older.empty()) result["offsetEncoding"] = encoding;
    return result;
}

static std::string uri_of(const Json &params)
{
    return params.value("textDocument", Json::object()).value("uri", std::string());
}

static void open_document(const Json &params)
{
    Document &document = documents[uri_of(params)];
    document.uri = uri_of(params);
    document.text = params["textDocument"].value("text", std::string());
    document.checked = false;
}

// The whole text, or a range of it replaced, for each change in turn.
static void change_document(const Json &params)
{
    auto found = documents.find(uri_of(params));
    if (found == documents.end()) return;
    Document &document = found->second;
    for (const Json &change : params.value("contentChanges", Json::array())) {
        std::string text = change.value("text", std::string());
        if (change.contains("range")) {
            if (!document.checked) Check_Document(&document);   // its lines, for the range
            std::size_t from = Offset_Of(document, change["range"]["start"]);
            std::size_t to = Offset_Of(document, change["range"]["end"]);
            document.text.replace(from, to > from ? to - from : 0, text);
            Check_Document(&document);
        } else {
            document.text = text;
        }
        document.checked = false;
    }
}

static void close_document(const Json &params)
{
    auto found = documents.find(uri_of(params));
    if (found == documents.end()) return;
    send(Json{{"jsonrpc", "2.0"},
              {"method", "textDocument/publishDiagnostics"},
              {"params", Json{{"uri", found->first}, {"diagnostics", Json::array()}}}});
    documents.erase(found);
}

// A request about a place in an open document.
static Json about_place(const std::string &method, const Json &params)
{
    auto found = documents.find(uri_of(params));
    if (found == documents.end()) return nullptr;
    const Document &document = found->second;
    if (method == "textDocument/documentSymbol") return Document_Symbols(document);
    if (method == "textDocument/completion") return Completion(document);
    std::size_t offset = Offset_Of(document, params.value("position", Json::object()));
    if (method == "textDocument/hover") return Hover(document, offset);
    if (method == "textDocument/definition") return Definition(document, offset);
    bool with_definition = params.value("context", Json::object()).value("includeDeclaration", true);
    return References(document, offset, with_definition);
}

static bool is_about_place(const std::string &method)
{
    return method == "textDocument/hover" || method == "textDocument/definition" ||
           method == "textDocument/references" || method == "textDocument/documentSymbol" ||
           method == "textDocument/completion";
}

static void request(const std::string &method, const Json &id, const Json &params)
{
    if (method == "initialize") return answer(id, initialize(params));
    if (!initialized) return answer_error(id, SERVER_NOT_INITIALIZED, "initialize first");
    if (method == "shutdown") {
        shut_down = true;
        return answer(id, nullptr);
    }
    if (!is_about_place(method)) return answer_error(id, METHOD_NOT_FOUND, "no such method: " + method);
    check_changed();
    answer(id, about_place(method, params));
}

static void notification(const std::string &method, const Json &params)
{
    if (method == "textDocument/didOpen") open_document(params);
    else if (method == "textDocument/didChange") change_document(params);
    else if (method == "textDocument/didClose") close_document(params);
}

int Run_Language_Server()
{
    std::string body;
    for (;;) {
        // Changes are checked once nothing more waits: a burst of keystrokes is one check.
        if (!Message_Waiting()) check_changed();
        if (!Read_Message(&body)) return 1;
        Json message = Json::parse(body, nullptr, false);
        if (message.is_discarded() || !message.is_object()) {
            answer_error(nullptr, message.is_discarded() ? PARSE_ERROR : INVALID_REQUEST, "not a message");
            continue;
        }
        std::string method = message.value("method", std::string());
        Json params = message.value("params", Json::object());
        if (method == "exit") return shut_down ? 0 : 1;
        if (message.contains("id")) {
            if (method.empty()) continue;   // an answer to a request of ours: none are made
            request(method, message["id"], params);
        } else {
            notification(method, params);
        }
    }
}

}  // namespace tlg
