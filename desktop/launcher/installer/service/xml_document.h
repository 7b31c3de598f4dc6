// brivo::installer::XmlDocument: a thin owner of an MSXML 3.0 DOM document
// with a current node, for building and walking small documents. COM must
// be initialised on the calling thread. Every operation reports success or
// failure; narrow strings are UTF-8.
//
//   XmlDocument doc;
//   doc.Create() && doc.StartElement("root") && doc.SetAttribute("a", "1") &&
//       doc.EndElement() && doc.Serialize(&text);

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_XML_DOCUMENT_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_XML_DOCUMENT_H_

#include <string>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

struct IXMLDOMDocument;
struct IXMLDOMNode;

namespace brivo {
namespace installer {

class XmlDocument {
 public:
  // Results of the moves of the current node.
  enum MoveResult {
    MOVED = 0,
    NO_NODE = 1,
    MOVE_FAILED = 2,
  };

  // The text of a serialized document starts with this line.
  static const char kXmlHeader[];  // "<?xml version=\"1.0\"?>\n"

  XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  ~XmlDocument();

  // A new empty document (asynchronous loading, validation and external
  // resolving off); the document node becomes current.
  bool Create();
  // Create(), then loads the file at |path|.
  bool Load(const base::string16& path);

  // Moves to the first child, the next sibling or the parent of the current
  // node. The element forms skip every node that is not an element
  // (declarations, processing instructions, comments, text).
  MoveResult FirstChild();
  MoveResult NextSibling();
  MoveResult Parent();
  MoveResult FirstChildElement();
  MoveResult NextSiblingElement();

  bool GetNodeName(std::string* name) const;
  // The text of the current node and its descendants.
  bool GetNodeText(std::string* text) const;
  // False when the current node is not an element or has no such attribute.
  bool GetAttribute(base::StringPiece name, std::string* value) const;

  // Appends a new element to the current node and makes it current.
  bool StartElement(base::StringPiece name);
  // Makes the parent of the current node current.
  bool EndElement();
  bool SetAttribute(base::StringPiece name, base::StringPiece value);
  bool SetText(base::StringPiece text);

  // kXmlHeader followed by the document's elements, indented by tabs, one
  // per line (an element holding only text on one line with it), in UTF-8.
  // Tabs and line breaks inside attribute values are written as character
  // references, so that they read back. Written here: the platform's SAX
  // writer under Wine corrupts a character at every 2048-character boundary
  // of its output.
  bool Serialize(std::string* text) const;

 private:
  enum Direction { FIRST_CHILD, NEXT_SIBLING, PARENT };

  // Moves the current node one step in |direction|.
  MoveResult Step(Direction direction);
  // Makes |first_move|, then moves on over siblings until the current node
  // is an element; stays put unless it finds one.
  MoveResult StepToElement(MoveResult (XmlDocument::*first_move)());
  // Replaces the current node (takes a reference of its own).
  void SetCurrent(IXMLDOMNode* node);
  void Reset();

  IXMLDOMDocument* document_ = nullptr;
  IXMLDOMNode* current_ = nullptr;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_XML_DOCUMENT_H_
