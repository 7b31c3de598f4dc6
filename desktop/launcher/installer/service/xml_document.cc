#include "desktop/launcher/installer/service/xml_document.h"

#include <windows.h>
#include <msxml2.h>
#include <oleauto.h>
#include <string.h>

#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_bstr.h"
#include "base/win/scoped_comptr.h"
#include "base/win/scoped_variant.h"

namespace brivo {
namespace installer {

namespace {

// The MSXML 3.0 classes and interfaces; the system headers declare them
// without definitions.
const CLSID kClsidDomDocument30 = {
    0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2,
                                 0x21}};
const CLSID kClsidSaxXmlReader30 = {
    0x3124c396, 0xfb13, 0x4836, {0xa6, 0xad, 0x13, 0x17, 0xf1, 0x71, 0x36,
                                 0x88}};
const CLSID kClsidMxXmlWriter30 = {
    0x3d813dfe, 0x6c91, 0x4a4e, {0x8f, 0x41, 0x04, 0x34, 0x6a, 0x84, 0x1d,
                                 0x9c}};
const IID kIidXmlDomDocument = {
    0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e,
                                 0x60}};
const IID kIidXmlDomElement = {
    0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e,
                                 0x60}};
const IID kIidXmlDomNode = {
    0x2933bf80, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e,
                                 0x60}};
const IID kIidSaxXmlReader = {
    0xa4f96ed0, 0xf829, 0x476e, {0x81, 0xc0, 0xcd, 0xc7, 0xbd, 0x2a, 0x08,
                                 0x02}};
const IID kIidSaxContentHandler = {
    0x1545cdfa, 0x9e4e, 0x4497, {0xa8, 0xa4, 0x2b, 0xf7, 0xd0, 0x11, 0x2c,
                                 0x44}};
const IID kIidMxWriter = {
    0x4d7ff4ba, 0x1565, 0x4ea8, {0x94, 0xe1, 0x6e, 0x72, 0x4a, 0x46, 0xf9,
                                 0x8d}};

const wchar_t kLexicalHandlerProperty[] =
    L"http://xml.org/sax/properties/lexical-handler";
const wchar_t kDeclarationHandlerProperty[] =
    L"http://xml.org/sax/properties/declaration-handler";

// Hands every SAX event to the writer, but answers the document locator
// itself: some writers refuse it.
class ForwardingContentHandler final : public ISAXContentHandler {
 public:
  explicit ForwardingContentHandler(ISAXContentHandler* target)
      : target_(target) {
    target_->AddRef();
  }
  ForwardingContentHandler(const ForwardingContentHandler&) = delete;
  ForwardingContentHandler& operator=(const ForwardingContentHandler&) =
      delete;

  // IUnknown:
  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    if (!object)
      return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) ||
        IsEqualIID(iid, kIidSaxContentHandler)) {
      *object = static_cast<ISAXContentHandler*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG WINAPI AddRef() override { return ::InterlockedIncrement(&refs_); }
  ULONG WINAPI Release() override {
    LONG refs = ::InterlockedDecrement(&refs_);
    if (refs == 0)
      delete this;
    return refs;
  }

  // ISAXContentHandler:
  HRESULT WINAPI putDocumentLocator(ISAXLocator*) override { return S_OK; }
  HRESULT WINAPI startDocument() override { return target_->startDocument(); }
  HRESULT WINAPI endDocument() override { return target_->endDocument(); }
  HRESULT WINAPI startPrefixMapping(const wchar_t* prefix,
                                    int prefix_length,
                                    const wchar_t* uri,
                                    int uri_length) override {
    return target_->startPrefixMapping(prefix, prefix_length, uri,
                                       uri_length);
  }
  HRESULT WINAPI endPrefixMapping(const wchar_t* prefix,
                                  int prefix_length) override {
    return target_->endPrefixMapping(prefix, prefix_length);
  }
  HRESULT WINAPI startElement(const wchar_t* uri,
                              int uri_length,
                              const wchar_t* local_name,
                              int local_name_length,
                              const wchar_t* qname,
                              int qname_length,
                              ISAXAttributes* attributes) override {
    return target_->startElement(uri, uri_length, local_name,
                                 local_name_length, qname, qname_length,
                                 attributes);
  }
  HRESULT WINAPI endElement(const wchar_t* uri,
                            int uri_length,
                            const wchar_t* local_name,
                            int local_name_length,
                            const wchar_t* qname,
                            int qname_length) override {
    return target_->endElement(uri, uri_length, local_name, local_name_length,
                               qname, qname_length);
  }
  HRESULT WINAPI characters(const wchar_t* chars, int length) override {
    return target_->characters(chars, length);
  }
  HRESULT WINAPI ignorableWhitespace(const wchar_t* chars,
                                     int length) override {
    return target_->ignorableWhitespace(chars, length);
  }
  HRESULT WINAPI processingInstruction(const wchar_t* target,
                                       int target_length,
                                       const wchar_t* data,
                                       int data_length) override {
    return target_->processingInstruction(target, target_length, data,
                                          data_length);
  }
  HRESULT WINAPI skippedEntity(const wchar_t* name, int length) override {
    return target_->skippedEntity(name, length);
  }

 private:
  ~ForwardingContentHandler() { target_->Release(); }

  LONG refs_ = 1;
  ISAXContentHandler* target_;
};

std::string BstrToUTF8(BSTR text) {
  if (!text)
    return std::string();
  return base::WideToUTF8(
      base::StringPiece16(text, ::SysStringLen(text)));
}

// A BSTR of UTF-8 |text|; the process ends when it cannot be allocated, as
// the system's string wrappers do.
BSTR AllocBstr(base::StringPiece text) {
  base::string16 wide = base::UTF8ToUTF16(text);
  BSTR result = ::SysAllocStringLen(wide.data(), wide.size());
  if (!result)
    ::RaiseException(static_cast<DWORD>(E_OUTOFMEMORY),
                     EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return result;
}

VARIANT UnknownVariant(IUnknown* object) {
  VARIANT variant;
  ::VariantInit(&variant);
  V_VT(&variant) = VT_UNKNOWN;
  V_UNKNOWN(&variant) = object;
  return variant;
}

// A reader turns tabs and line breaks in attribute values into spaces (XML
// attribute-value normalization), and the writer leaves them as they are:
// writes them as character references instead, so that they read back.
// Comments, CDATA sections, processing instructions and declarations are
// copied unchanged.
std::string EscapeWhitespaceInAttributes(const std::string& xml) {
  static const struct {
    const char* begin;
    const char* end;
  } kVerbatim[] = {
      {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
  std::string out;
  out.reserve(xml.size());
  size_t pos = 0;
  while (pos < xml.size()) {
    const size_t tag = xml.find('<', pos);
    if (tag == std::string::npos) {
      out.append(xml, pos, std::string::npos);
      break;
    }
    out.append(xml, pos, tag - pos);
    pos = tag;
    bool verbatim = false;
    for (const auto& markup : kVerbatim) {
      if (xml.compare(pos, strlen(markup.begin), markup.begin) == 0) {
        const size_t end = xml.find(markup.end, pos + strlen(markup.begin));
        const size_t stop = end == std::string::npos
                                ? xml.size()
                                : end + strlen(markup.end);
        out.append(xml, pos, stop - pos);
        pos = stop;
        verbatim = true;
        break;
      }
    }
    if (verbatim)
      continue;
    // An element tag: up to its '>', outside quotes.
    char quote = 0;
    for (; pos < xml.size(); ++pos) {
      const char c = xml[pos];
      if (quote && c == '\t') {
        out += "&#9;";
      } else if (quote && c == '\n') {
        out += "&#10;";
      } else if (quote && c == '\r') {
        out += "&#13;";
      } else {
        out += c;
        if (c == quote)
          quote = 0;
        else if (!quote && (c == '"' || c == '\''))
          quote = c;
        else if (!quote && c == '>')
          break;
      }
    }
    ++pos;  // Past the '>'.
  }
  return out;
}

bool IsElementNode(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  return SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT;
}

// The element interface of |node|; false when there is no node or it is not
// an element.
bool AsElement(IXMLDOMNode* node,
               base::win::ScopedComPtr<IXMLDOMElement>* element) {
  return node && SUCCEEDED(node->QueryInterface(kIidXmlDomElement,
                                                element->ReceiveVoid()));
}

// Reads the string property |getter| of |node| into |value| as UTF-8.
bool GetNodeString(IXMLDOMNode* node,
                   HRESULT (STDMETHODCALLTYPE IXMLDOMNode::*getter)(BSTR*),
                   std::string* value) {
  if (!node)
    return false;
  base::win::ScopedBstr bstr;
  if (FAILED((node->*getter)(bstr.Receive())))
    return false;
  *value = BstrToUTF8(bstr.Get());
  return true;
}

}  // namespace

const char XmlDocument::kXmlHeader[] = "<?xml version=\"1.0\"?>\n";

XmlDocument::XmlDocument() = default;

XmlDocument::~XmlDocument() {
  Reset();
}

void XmlDocument::Reset() {
  SetCurrent(nullptr);
  if (document_)
    document_->Release();
  document_ = nullptr;
}

void XmlDocument::SetCurrent(IXMLDOMNode* node) {
  if (node)
    node->AddRef();
  if (current_)
    current_->Release();
  current_ = node;
}

bool XmlDocument::Create() {
  Reset();
  if (FAILED(::CoCreateInstance(kClsidDomDocument30, nullptr,
                                CLSCTX_INPROC_SERVER, kIidXmlDomDocument,
                                reinterpret_cast<void**>(&document_)))) {
    document_ = nullptr;
    return false;
  }
  if (FAILED(document_->put_async(VARIANT_FALSE)) ||
      FAILED(document_->put_validateOnParse(VARIANT_FALSE)) ||
      FAILED(document_->put_resolveExternals(VARIANT_FALSE))) {
    Reset();
    return false;
  }
  base::win::ScopedComPtr<IXMLDOMNode> node;
  if (FAILED(document_->QueryInterface(kIidXmlDomNode, node.ReceiveVoid()))) {
    Reset();
    return false;
  }
  SetCurrent(node.get());
  return true;
}

bool XmlDocument::Load(const base::string16& path) {
  if (!Create())
    return false;
  base::win::ScopedVariant source(path.c_str());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(document_->load(source.AsInput(), &loaded)) ||
      loaded != VARIANT_TRUE) {
    Reset();
    return false;
  }
  return true;
}

XmlDocument::MoveResult XmlDocument::FirstChild() {
  return Step(FIRST_CHILD);
}

XmlDocument::MoveResult XmlDocument::NextSibling() {
  return Step(NEXT_SIBLING);
}

XmlDocument::MoveResult XmlDocument::Parent() {
  return Step(PARENT);
}

XmlDocument::MoveResult XmlDocument::FirstChildElement() {
  return StepToElement(&XmlDocument::FirstChild);
}

XmlDocument::MoveResult XmlDocument::NextSiblingElement() {
  return StepToElement(&XmlDocument::NextSibling);
}

XmlDocument::MoveResult XmlDocument::Step(Direction direction) {
  if (!current_)
    return MOVE_FAILED;
  base::win::ScopedComPtr<IXMLDOMNode> next;
  HRESULT hr = E_FAIL;
  switch (direction) {
    case FIRST_CHILD:
      hr = current_->get_firstChild(next.Receive());
      break;
    case NEXT_SIBLING:
      hr = current_->get_nextSibling(next.Receive());
      break;
    case PARENT:
      hr = current_->get_parentNode(next.Receive());
      break;
  }
  if (FAILED(hr))
    return MOVE_FAILED;
  if (!next)
    return NO_NODE;
  SetCurrent(next.get());
  return MOVED;
}

XmlDocument::MoveResult XmlDocument::StepToElement(
    MoveResult (XmlDocument::*first_move)()) {
  if (!current_)
    return MOVE_FAILED;
  base::win::ScopedComPtr<IXMLDOMNode> start(current_);
  MoveResult result = (this->*first_move)();
  while (result == MOVED && !IsElementNode(current_))
    result = NextSibling();
  if (result != MOVED)
    SetCurrent(start.get());
  return result;
}

bool XmlDocument::GetNodeName(std::string* name) const {
  return GetNodeString(current_, &IXMLDOMNode::get_nodeName, name);
}

bool XmlDocument::GetNodeText(std::string* text) const {
  return GetNodeString(current_, &IXMLDOMNode::get_text, text);
}

bool XmlDocument::GetAttribute(base::StringPiece name,
                               std::string* value) const {
  base::win::ScopedComPtr<IXMLDOMElement> element;
  if (!AsElement(current_, &element))
    return false;
  base::win::ScopedBstr bstr_name;
  bstr_name.Reset(AllocBstr(name));
  base::win::ScopedVariant result;
  if (element->getAttribute(bstr_name.Get(), result.Receive()) != S_OK ||
      result.type() != VT_BSTR) {
    return false;
  }
  *value = BstrToUTF8(V_BSTR(result.get()));
  return true;
}

bool XmlDocument::StartElement(base::StringPiece name) {
  if (!document_ || !current_)
    return false;
  base::win::ScopedBstr bstr_name;
  bstr_name.Reset(AllocBstr(name));
  base::win::ScopedComPtr<IXMLDOMElement> element;
  if (FAILED(document_->createElement(bstr_name.Get(), element.Receive())) ||
      !element) {
    return false;
  }
  base::win::ScopedComPtr<IXMLDOMNode> appended;
  if (FAILED(current_->appendChild(element.get(), appended.Receive())) ||
      !appended) {
    return false;
  }
  SetCurrent(appended.get());
  return true;
}

bool XmlDocument::EndElement() {
  return Parent() == MOVED;
}

bool XmlDocument::SetAttribute(base::StringPiece name,
                               base::StringPiece value) {
  base::win::ScopedComPtr<IXMLDOMElement> element;
  if (!AsElement(current_, &element))
    return false;
  base::win::ScopedBstr bstr_name;
  bstr_name.Reset(AllocBstr(name));
  VARIANT variant;
  ::VariantInit(&variant);
  V_VT(&variant) = VT_BSTR;
  V_BSTR(&variant) = AllocBstr(value);
  base::win::ScopedVariant owned_value;
  owned_value.Reset(variant);
  return SUCCEEDED(
      element->setAttribute(bstr_name.Get(), owned_value.AsInput()));
}

bool XmlDocument::SetText(base::StringPiece text) {
  if (!current_)
    return false;
  base::win::ScopedBstr bstr;
  bstr.Reset(AllocBstr(text));
  return SUCCEEDED(current_->put_text(bstr.Get()));
}

bool XmlDocument::Serialize(std::string* text) const {
  if (!document_)
    return false;
  base::win::ScopedComPtr<IMXWriter> writer;
  if (FAILED(::CoCreateInstance(kClsidMxXmlWriter30, nullptr,
                                CLSCTX_INPROC_SERVER, kIidMxWriter,
                                writer.ReceiveVoid()))) {
    return false;
  }
  if (FAILED(writer->put_byteOrderMark(VARIANT_FALSE)) ||
      FAILED(writer->put_omitXMLDeclaration(VARIANT_TRUE)) ||
      FAILED(writer->put_indent(VARIANT_TRUE))) {
    return false;
  }
  base::win::ScopedComPtr<ISAXContentHandler> writer_handler;
  if (FAILED(writer->QueryInterface(kIidSaxContentHandler,
                                    writer_handler.ReceiveVoid()))) {
    return false;
  }
  base::win::ScopedComPtr<ISAXXMLReader> reader;
  if (FAILED(::CoCreateInstance(kClsidSaxXmlReader30, nullptr,
                                CLSCTX_INPROC_SERVER, kIidSaxXmlReader,
                                reader.ReceiveVoid()))) {
    return false;
  }
  ForwardingContentHandler* forwarder =
      new ForwardingContentHandler(writer_handler.get());
  HRESULT hr = reader->putContentHandler(forwarder);
  forwarder->Release();
  if (FAILED(hr))
    return false;
  if (FAILED(reader->putProperty(kLexicalHandlerProperty,
                                 UnknownVariant(writer.get()))) ||
      FAILED(reader->putProperty(kDeclarationHandlerProperty,
                                 UnknownVariant(writer.get())))) {
    return false;
  }
  if (FAILED(reader->parse(UnknownVariant(document_))))
    return false;
  base::win::ScopedVariant output;
  if (FAILED(writer->get_output(output.Receive())) ||
      output.type() != VT_BSTR) {
    return false;
  }
  // Some writers start with the line break that would end the omitted
  // declaration; the header line already ends with one.
  std::string document =
      EscapeWhitespaceInAttributes(BstrToUTF8(V_BSTR(output.get())));
  size_t start = document.find_first_not_of("\r\n");
  *text = kXmlHeader +
          (start == std::string::npos ? std::string() : document.substr(start));
  return true;
}

}  // namespace installer
}  // namespace brivo
