/*
 * Runs expat over a book's XML for an xml_reader. parse_xml sets up a parser whose callbacks share
 * one parse_state and pass start, end and text events on to the reader, with element names
 * stripped to their local part. After each start or end, a reader that reports done() stops the
 * parse. A declared entity, or nesting deeper than kXmlDepthLimit, also stops it and marks it
 * unsafe. GBK aliases and the 1251 and 1252 code pages are decoded through expat's
 * unknown-encoding hook.
 */
#include "books/xml.h"

#include <expat.h>

#include <limits>

#include "books/gbk.h"
#include "books/text_decoding.h"

namespace bookcull::books {

namespace {

// Handed to every callback as expat's user data; unsafe lets parse_xml tell a refused document
// from a reader that simply finished.
struct parse_state {
  XML_Parser parser = nullptr;
  xml_reader* reader = nullptr;
  std::size_t depth = 0;
  bool unsafe = false;
};

void stop(parse_state& state, bool unsafe) {
  // Once set, unsafe stays set, so a later ordinary stop cannot clear it.
  state.unsafe = state.unsafe || unsafe;
  XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<parse_state*>(data);
  // With a limit of 64, the 65th nested start stops the parse before the reader sees it.
  if (++state.depth > kXmlDepthLimit) return stop(state, true);
  state.reader->start(local_name(name), attributes);
  if (state.reader->done()) stop(state, false);
}

void XMLCALL on_end(void* data, const XML_Char* name) {
  auto& state = *static_cast<parse_state*>(data);
  --state.depth;
  state.reader->end(local_name(name));
  if (state.reader->done()) stop(state, false);
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
  auto& state = *static_cast<parse_state*>(data);
  state.reader->text(std::string_view(text, static_cast<std::size_t>(length)));
}

// Any entity declared, internal or external, general or parameter.
void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                       const XML_Char*, const XML_Char*) {
  stop(*static_cast<parse_state*>(data), true);
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int XMLCALL gbk_convert(void*, const char* sequence) {
  const char32_t code =
      gbk_code_point(static_cast<unsigned char>(sequence[0]), static_cast<unsigned char>(sequence[1]));
  // gbk_code_point's 0 becomes expat's -1, which makes the sequence invalid and the document
  // malformed.
  return code == 0 ? -1 : static_cast<int>(code);
}

int XMLCALL on_unknown_encoding(void*, const XML_Char* name, XML_Encoding* info) {
  const std::string_view encoding = name;
  // GB2312 is a part of GBK; so are the two-byte sequences of GB18030 (a
  // four-byte one makes the document malformed).
  for (const auto alias : {"gbk", "gb2312", "gb18030", "cp936", "windows-936", "x-gbk"}) {
    if (!same_ignoring_ascii_case(encoding, alias)) continue;
    for (int byte = 0; byte < 0x80; ++byte) info->map[byte] = byte;
    info->map[0x80] = 0x20AC;
    // In expat's map, -2 marks the lead byte of a two-byte sequence that gbk_convert decodes, and
    // -1 marks a byte that can never occur.
    for (int byte = 0x81; byte < 0xFF; ++byte) info->map[byte] = -2;
    info->map[0xFF] = -1;
    info->data = nullptr;
    info->convert = gbk_convert;
    info->release = nullptr;
    return XML_STATUS_OK;
  }
  const single_byte_table* table = nullptr;
  for (const auto alias : {"windows-1251", "cp1251", "x-cp1251"}) {
    if (same_ignoring_ascii_case(encoding, alias)) table = &windows_1251();
  }
  for (const auto alias : {"windows-1252", "cp1252", "x-cp1252"}) {
    if (same_ignoring_ascii_case(encoding, alias)) table = &windows_1252();
  }
  // Any other encoding name is refused, so XML_Parse fails and the outcome is malformed.
  if (table == nullptr) return XML_STATUS_ERROR;
  for (int byte = 0; byte < 0x80; ++byte) info->map[byte] = byte;
  for (int byte = 0x80; byte < 0x100; ++byte) info->map[byte] = (*table)[static_cast<std::size_t>(byte - 0x80)];
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

}  // namespace

std::string_view local_name(std::string_view name) {
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view attribute(const char** attributes, std::string_view name) {
  // The walk ends at a null name or a null value, so a list with an odd length never reads past
  // its end.
  for (; attributes != nullptr && attributes[0] != nullptr && attributes[1] != nullptr; attributes += 2) {
    if (local_name(attributes[0]) == name) return attributes[1];
  }
  return {};
}

xml_outcome parse_xml(std::string_view document, xml_reader& reader, bool whole) {
  // XML_Parse takes an int length, so a larger document cannot be handed over at all.
  if (document.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return xml_outcome::malformed;
  parse_state state;
  state.reader = &reader;
  state.parser = XML_ParserCreate(nullptr);
  if (state.parser == nullptr) return xml_outcome::malformed;
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, on_start, on_end);
  XML_SetCharacterDataHandler(state.parser, on_text);
  XML_SetEntityDeclHandler(state.parser, on_entity);
  XML_SetUnknownEncodingHandler(state.parser, on_unknown_encoding, nullptr);
  // No external DTD or parameter entity is ever read.
  XML_SetParamEntityParsing(state.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  const auto status = XML_Parse(state.parser, document.data(), static_cast<int>(document.size()), whole);
  XML_ParserFree(state.parser);
  if (state.unsafe) return xml_outcome::unsafe;
  // A stopped parser makes XML_Parse return an error, so a done reader must be counted complete
  // before the status is looked at.
  if (reader.done()) return xml_outcome::complete;
  // When only the first part was given, reaching its end without the reader being done is
  // malformed even with an OK status.
  if (status == XML_STATUS_ERROR || !whole) return xml_outcome::malformed;
  return xml_outcome::complete;
}

}  // namespace bookcull::books
