/*
 * Wraps an MSXML 3.0 DOM document behind a cursor. XmlDocument holds the document and one current
 * node as raw COM pointers, managing their references by hand, and every read, move and build call
 * acts on the current node. Create or Load must run first; both clear earlier state and put the
 * cursor on the document node. StartElement appends a child element and moves into it, and
 * EndElement moves back up. Serialize ignores the cursor and writes the root element's tree with a
 * tab-indented writer of its own, with strings passing as UTF-8 converted to and from BSTRs.
 */
#include "desktop/launcher/installer/service/xml_document.h"

#include <windows.h>
#include <msxml2.h>
#include <oleauto.h>

#include <utility>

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
// Requested from CoCreateInstance in Create, so the pointer can be stored directly as document_.
const IID kIidXmlDomDocument = {
    0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e,
                                 0x60}};
// Used by AsElement to reach the attribute methods.
const IID kIidXmlDomElement = {
    0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e,
                                 0x60}};
// Used to get the node interface of the document in Create and of the root element in Serialize.
const IID kIidXmlDomNode = {
    0x2933bf80, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e,
                                 0x60}};
// A null BSTR counts as empty text; SysStringLen keeps any embedded null characters.
std::string BstrToUTF8(BSTR text) {
  if (!text)
    return std::string();
  return base::WideToUTF8(
      base::StringPiece16(text, ::SysStringLen(text)));
}

// A BSTR of UTF-8 |text|; the process ends when it cannot be allocated, as
// the system's string wrappers do.
BSTR AllocBstr(base::StringPiece text) {
  // Converts to UTF-16 first, since BSTRs hold wide characters.
  base::string16 wide = base::UTF8ToUTF16(text);
  BSTR result = ::SysAllocStringLen(wide.data(), wide.size());
  // The exception is noncontinuable, so a null BSTR is never returned to the callers.
  if (!result)
    ::RaiseException(static_cast<DWORD>(E_OUTOFMEMORY),
                     EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return result;
}

// A node whose type cannot be read counts as not an element.
bool IsElementNode(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  return SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT;
}

// The element interface of |node|; false when there is no node or it is not
// an element.
bool AsElement(IXMLDOMNode* node,
               base::win::ScopedComPtr<IXMLDOMElement>* element) {
  // A null node gives false without any call.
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
  // |getter| is a member pointer such as get_nodeName or get_text, called on |node|.
  if (FAILED((node->*getter)(bstr.Receive())))
    return false;
  *value = BstrToUTF8(bstr.Get());
  return true;
}

// The value of an attribute or text node exactly as the document holds it
// (the text property trims white space).
bool GetNodeValue(IXMLDOMNode* node, std::string* value) {
  base::win::ScopedVariant variant;
  // Values that are not strings, such as the null value of an element node, become an empty string
  // and still return true.
  if (FAILED(node->get_nodeValue(variant.Receive())))
    return false;
  *value = variant.type() == VT_BSTR ? BstrToUTF8(V_BSTR(variant.get()))
                                     : std::string();
  return true;
}

// Moves |*node| to its first child (|first|) or its next sibling; false at
// the end or on failure.
bool StepNode(base::win::ScopedComPtr<IXMLDOMNode>* node, bool first) {
  // A failed call and a missing node both leave |*node| empty and return false.
  IXMLDOMNode* next = nullptr;
  const HRESULT hr = first ? (*node)->get_firstChild(&next)
                           : (*node)->get_nextSibling(&next);
  *node->Receive() = SUCCEEDED(hr) ? next : nullptr;
  return *node ? true : false;
}

// |text| with the characters that XML reserves escaped; in attribute
// values also the quote and the white space that parsers would normalise.
std::string EscapeXml(const std::string& text, bool attribute) {
  std::string escaped;
  // Escapes character by character; for example, the attribute value a"b followed by a newline
  // becomes a&quot;b&#10;.
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += attribute ? "&quot;" : "\"";
        break;
      case '\t':
        escaped += attribute ? "&#9;" : "\t";
        break;
      case '\n':
        escaped += attribute ? "&#10;" : "\n";
        break;
      // Escaped in both text and attributes, since a parser would otherwise turn a carriage return
      // into a line feed.
      case '\r':
        escaped += "&#13;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Appends |element| and its descendants to |out|, indented by |depth| tabs:
// attributes in document order, an element holding only text on one line.
// Nodes other than elements and text are left out.
bool WriteElement(IXMLDOMNode* element, int depth, std::string* out) {
  std::string name;
  // Writing stops with false at the first node that cannot be read, leaving |out| partly written.
  if (!GetNodeString(element, &IXMLDOMNode::get_nodeName, &name))
    return false;
  // For example, depth 2 gives two tabs before the tag.
  const std::string indent(depth, '\t');
  *out += indent + "<" + name;

  base::win::ScopedComPtr<IXMLDOMNamedNodeMap> attributes;
  long count = 0;
  // An element without attributes still yields an empty map with count 0.
  if (FAILED(element->get_attributes(attributes.Receive())) || !attributes ||
      FAILED(attributes->get_length(&count))) {
    return false;
  }
  for (long i = 0; i < count; ++i) {
    base::win::ScopedComPtr<IXMLDOMNode> attribute;
    std::string attribute_name;
    std::string value;
    if (FAILED(attributes->get_item(i, attribute.Receive())) || !attribute ||
        !GetNodeString(attribute.get(), &IXMLDOMNode::get_nodeName,
                       &attribute_name) ||
        !GetNodeValue(attribute.get(), &value)) {
      return false;
    }
    *out += " " + attribute_name + "=\"" + EscapeXml(value, true) + "\"";
  }

  // First the kind of content, then the elements.
  std::string text;
  bool has_elements = false;
  // The cursor starts on |element| itself, so the first step takes the first child and every later
  // step takes the next sibling.
  for (base::win::ScopedComPtr<IXMLDOMNode> child(element);
       StepNode(&child, child.get() == element);) {
    DOMNodeType type = NODE_INVALID;
    if (FAILED(child->get_nodeType(&type)))
      return false;
    // Comments, processing instructions and other node kinds are skipped.
    if (type == NODE_ELEMENT) {
      has_elements = true;
    } else if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
      std::string part;
      if (!GetNodeValue(child.get(), &part))
        return false;
      text += part;
    }
  }
  // A leaf is written on one line: "<a/>" with no text, or "<a>x&amp;y</a>" for the text "x&y".
  // When elements are present, any text beside them is dropped.
  if (!has_elements) {
    *out += text.empty() ? "/>\n"
                         : ">" + EscapeXml(text, false) + "</" + name + ">\n";
    return true;
  }
  *out += ">\n";
  // Second pass: writes only the child elements, one tab deeper, recursing as deep as the tree
  // goes.
  for (base::win::ScopedComPtr<IXMLDOMNode> child(element);
       StepNode(&child, child.get() == element);) {
    if (IsElementNode(child.get()) && !WriteElement(child.get(), depth + 1, out))
      return false;
  }
  *out += indent + "</" + name + ">\n";
  return true;
}

}  // namespace

// Placed before the root element by Serialize.
const char XmlDocument::kXmlHeader[] = "<?xml version=\"1.0\"?>\n";

XmlDocument::XmlDocument() = default;

// Releases both held references.
XmlDocument::~XmlDocument() {
  Reset();
}

// The cursor is released first, then the document, leaving both null.
void XmlDocument::Reset() {
  SetCurrent(nullptr);
  if (document_)
    document_->Release();
  document_ = nullptr;
}

// AddRef comes before Release, so setting the node that is already current does not free it.
void XmlDocument::SetCurrent(IXMLDOMNode* node) {
  if (node)
    node->AddRef();
  if (current_)
    current_->Release();
  current_ = node;
}

bool XmlDocument::Create() {
  Reset();
  // Writes the interface pointer straight into document_.
  if (FAILED(::CoCreateInstance(kClsidDomDocument30, nullptr,
                                CLSCTX_INPROC_SERVER, kIidXmlDomDocument,
                                reinterpret_cast<void**>(&document_)))) {
    // Keeps document_ null after a failed creation.
    document_ = nullptr;
    return false;
  }
  // A synchronous load without validation or fetching of external resources, so Load has finished
  // parsing when it returns.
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
  // The cursor starts at the document node, so the first StartElement creates the root element.
  SetCurrent(node.get());
  return true;
}

bool XmlDocument::Load(const base::string16& path) {
  if (!Create())
    return false;
  base::win::ScopedVariant source(path.c_str());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // A parse error comes back as a success code with |loaded| false, so both are checked; Reset
  // then leaves the object empty.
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

// MOVE_FAILED covers a missing cursor and a failed call, and NO_NODE means there is nowhere to go;
// in both cases the cursor stays put.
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
  // Holds a reference to the starting node so the cursor can be put back.
  base::win::ScopedComPtr<IXMLDOMNode> start(current_);
  MoveResult result = (this->*first_move)();
  // Skips non-element nodes; for example, from <a>text<b/></a> the first child is the text node,
  // and one NextSibling reaches <b>.
  while (result == MOVED && !IsElementNode(current_))
    result = NextSibling();
  // When no element is found, the cursor returns to where it started, and the caller gets NO_NODE
  // or MOVE_FAILED.
  if (result != MOVED)
    SetCurrent(start.get());
  return result;
}

bool XmlDocument::GetNodeName(std::string* name) const {
  return GetNodeString(current_, &IXMLDOMNode::get_nodeName, name);
}

bool XmlDocument::GetNodeText(std::string* text) const {
  // The text property joins the text of all descendants and trims white space, unlike
  // GetNodeValue.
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
  // A missing attribute comes back as S_FALSE, so anything but S_OK counts as not found.
  if (element->getAttribute(bstr_name.Get(), result.Receive()) != S_OK ||
      result.type() != VT_BSTR) {
    return false;
  }
  *value = BstrToUTF8(V_BSTR(result.get()));
  return true;
}

bool XmlDocument::StartElement(base::StringPiece name) {
  // Needs a document from Create or Load.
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
  // The cursor moves to the node appendChild reports as inserted.
  if (FAILED(current_->appendChild(element.get(), appended.Receive())) ||
      !appended) {
    return false;
  }
  SetCurrent(appended.get());
  return true;
}

bool XmlDocument::EndElement() {
  // At the document node there is no parent, so this returns false and leaves the cursor in place.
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
  // owned_value takes the VARIANT and frees its BSTR afterwards; setAttribute gets only a
  // non-owning copy.
  owned_value.Reset(variant);
  return SUCCEEDED(
      element->setAttribute(bstr_name.Get(), owned_value.AsInput()));
}

bool XmlDocument::SetText(base::StringPiece text) {
  if (!current_)
    return false;
  base::win::ScopedBstr bstr;
  bstr.Reset(AllocBstr(text));
  // Setting text replaces all children of the node with one text node.
  return SUCCEEDED(current_->put_text(bstr.Get()));
}

bool XmlDocument::Serialize(std::string* text) const {
  if (!document_)
    return false;
  base::win::ScopedComPtr<IXMLDOMElement> root;
  // A document without a root element cannot be serialized.
  if (FAILED(document_->get_documentElement(root.Receive())) || !root)
    return false;
  base::win::ScopedComPtr<IXMLDOMNode> root_node;
  if (FAILED(root->QueryInterface(kIidXmlDomNode, root_node.ReceiveVoid())))
    return false;
  // |text| is assigned only when the whole tree was written.
  std::string document = kXmlHeader;
  if (!WriteElement(root_node.get(), 0, &document))
    return false;
  *text = std::move(document);
  return true;
}

}  // namespace installer
}  // namespace brivo
