// Parameters as the command line names, reads, shows and takes them.
#pragma once

#include "link/CameraLink.h"
#include "link/RegisterCompare.h"
#include "model/CamDefDocument.h"

#include <QJsonValue>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessel::cli {

struct ParamRef {
    _KivStParam desc;
    RegisterBinding binding;
    bool bound = false;
    std::string Mnemonic() const { return bound ? std::string(binding.Command()) : std::string(); }
};

// Every parameter of the catalogue, in catalogue order.
std::vector<ParamRef> AllParams(const CCameraLink& link);
// A parameter by its name, else by its console mnemonic (the parameter the
// command terminal runs for it), else by its name in any case when only one
// matches.
std::optional<ParamRef> FindParam(CCameraLink& link, const std::string& nameOrMnemonic);

// Reads the parameter (from the camera when it holds it); the link's result.
int ReadParam(CCameraLink& link, const _KivStParam& p, KivValue& value);

QJsonValue ValueJson(int32_t type, const KivValue& value);
// The label of an integer value from the document's value list (empty when none).
std::string ValueLabel(CCameraLink& link, const ParamRef& p, int64_t value);
// The value list: (value, label) in document order.
std::vector<std::pair<int64_t, std::string>> ValueLabels(CCameraLink& link, const ParamRef& p);
const char* AccessName(int32_t access);
const char* TypeName(int32_t type);
// "MIN..MAX", "off|on" or "4 characters".
std::string RangeText(const _KivStParam& p);

// Turns a command-line word into a value of the parameter's type; nothing,
// with the reason in `error`, when the word is no such value or when the
// number does not fit the register field (the write would silently send
// another value). Whether the camera takes the value is the camera's to say.
std::optional<KivValue> ParseValue(const ParamRef& p, const std::string& text, std::string& error);
// Writes the value: as the command terminal's named command when the
// terminal reaches the parameter by its mnemonic (its echo goes to `echo`),
// else through the storage. Both write the register.
int WriteParam(CCameraLink& link, const ParamRef& p, const KivValue& value,
               const std::function<void(const std::string&)>& echo);

} // namespace tessel::cli
