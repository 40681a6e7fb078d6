// The camera definition document: an XML document naming every register of a
// camera model. Loaded from CamDef.xml beside the executable or from one of the
// two built-in documents, queried by XPath, shared by the main window and the
// dialogs (hold it by shared_ptr).
#pragma once

#include "model/DocNumbers.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessel {
class Operator;

// A failing XPath query or a document that cannot be used. Escapes to the
// caller of a load or a list fill.
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The built-in documents.
inline constexpr int kCamDefStandard = 170;
inline constexpr int kCamDefSdi = 171;

class CamDefDocument {
public:
    // Each returns the document, or nothing after logging the parse error and
    // telling the operator "Cannot open XML file "<name>"".
    static std::shared_ptr<CamDefDocument> LoadFile(const std::string& path, Operator& op);
    static std::shared_ptr<CamDefDocument> LoadResource(int resourceId, Operator& op);
    static std::shared_ptr<CamDefDocument> LoadText(std::string_view text, const std::string& name,
                                                    Operator& op);

    // The resource path of a built-in document, as messages name it.
    static std::string ResourceName(int resourceId);
    // The largest file accepted; a definition document is a few hundred kB.
    static constexpr size_t kMaxFileSize = 64u << 20;

    const std::string& Name() const { return m_name; }
    pugi::xml_node Document() const { return m_doc; }
    // The root `Camera` element (empty when the document has none).
    pugi::xml_node Camera() const { return m_doc.child("Camera"); }

    // XPath selection relative to `context` (the document when empty). A path
    // that is not valid XPath throws XmlError.
    pugi::xpath_node SelectNode(pugi::xml_node context, const std::string& path) const;
    pugi::xpath_node SelectNode(const std::string& path) const { return SelectNode({}, path); }
    size_t CountNodes(pugi::xml_node context, const std::string& path) const;

    // The text of the node selected by `path` (empty when missing), converted.
    std::string SelectText(pugi::xml_node context, const std::string& path) const;
    int64_t SelectInt(pugi::xml_node context, const std::string& path) const;
    bool SelectBool(pugi::xml_node context, const std::string& path) const;
    double SelectDouble(pugi::xml_node context, const std::string& path) const;

private:
    CamDefDocument() = default;
    pugi::xml_document m_doc;
    std::string m_name;
};

// The text of an element (its character data, trimmed) or of an attribute.
std::string NodeText(const pugi::xpath_node& node);

// Integer conversion with automatic base: "0x" hexadecimal, another leading "0"
// octal, else decimal, with an optional sign (ParseDocInt). Empty or missing text is 0.
// Text that is not a whole number, or a number outside -2^31 .. 2^32-1, is
// reported in the log and converts to 0.
int64_t ConvertInt(std::string_view text);
// "true" (any case, or "1") is true; everything else, missing included, false.
bool ConvertBool(std::string_view text);
// Decimal numbers such as ".25", "8192.", "0.0078125", "-3e2"; anything else 0.
double ConvertDouble(std::string_view text);

// Which document to load: CamDef.xml in `appDir` when it exists, else the
// built-in document for the camera's series tag.
struct CamDefSource {
    std::string filePath; // set when the file beside the executable wins
    int resourceId = kCamDefStandard;
};
CamDefSource ChooseCamDef(const std::string& appDir, std::string_view seriesTag);
std::shared_ptr<CamDefDocument> LoadCamDef(const CamDefSource& source, Operator& op);

} // namespace tessel
