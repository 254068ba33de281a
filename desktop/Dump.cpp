/*
 * Turns the engine's live node graph and its sound and toast records into a JSON document, and
 * reads single values back out of one. buildDump() keeps its top-level fields in place, skips the
 * costly work for those the caller did not ask for, and lets the game's hook finish the document
 * last. lookup() and plainText() then serve a caller that waits on one value: the first finds it
 * by path, the second gives it the text form to compare.
 */
#include "desktop/Dump.h"

#include <charconv>
#include <set>

#include "base/Json.h"
#include "base/Numbers.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Node.h"

namespace desktop {
namespace {

using rapidjson::Value;
using Alloc = rapidjson::Document::AllocatorType;

// The names here are what separates a game's own layer from plain engine nodes. An engine type
// left out of the set could be taken for the main layer, changing both the scene name and the
// search for popups.
bool isPlainEngineType(const std::string& type) {
    static const std::set<std::string> kEngineTypes = {
        "Node",          "Layer",        "LayerColor",    "Scene",          "Sprite",
        "Label",         "Menu",         "MenuItem",      "MenuItemSprite", "MenuItemImage",
        "MenuItemLabel", "Scale9Sprite", "ProgressTimer", "ParticleSystem", "ScrollView",
        "TableView",     "EditBox",      "PhysicsSprite", "SkeletonNode"};
    return kEngineTypes.count(type) > 0;
}

// The main layer: the running scene's first child that names its own type.
engine::Node* mainLayer() {
    engine::Scene* scene = engine::Director::instance().runningScene();
    if (!scene) return nullptr;
    for (engine::Node* child : scene->children()) {
        if (!isPlainEngineType(child->typeName())) return child;
    }
    return nullptr;
}

// Dialogs, panels, covers and result screens are layers hung above the
// content (z > 0) on the scene or on its main layer, with a tag; their tags
// tell which are open. Tagged layers at z 0 or below are part of a screen's
// own furniture (the stage gauge, for one).
void collectPopups(rapidjson::Value& out, Alloc& alloc) {
    engine::Scene* scene = engine::Director::instance().runningScene();
    engine::Node* main = mainLayer();
    // Both entries can be null: without a running scene nothing is collected, and a scene of plain
    // engine nodes has no main layer. The main layer itself is skipped as a child of the scene and
    // then searched as a parent.
    for (engine::Node* parent : {static_cast<engine::Node*>(scene), main}) {
        if (!parent) continue;
        for (engine::Node* child : parent->children()) {
            if (child == main || child->tag() < 0 || child->localZOrder() <= 0 || !child->isVisible())
                continue;
            if (dynamic_cast<engine::Layer*>(child)) out.PushBack(child->tag(), alloc);
        }
    }
}

std::string sceneName() {
    engine::Scene* scene = engine::Director::instance().runningScene();
    if (!scene) return "";
    // Must pick the same child as mainLayer(), or the name and the popups would describe different
    // layers.
    for (engine::Node* child : scene->children()) {
        std::string type = child->typeName();
        if (!isPlainEngineType(type)) return type;
    }
    return scene->typeName();
}

// The node itself is not tested for visibility, only its children, so a hidden root still gets an
// entry. RapidJSON's PushBack moves its argument, which is why children is filled before it is
// attached.
Value treeOf(const engine::Node* node, Alloc& alloc) {
    Value entry(rapidjson::kArrayType);
    entry.PushBack(Value(node->typeName().c_str(), alloc), alloc);
    entry.PushBack(node->tag(), alloc);
    Value children(rapidjson::kArrayType);
    for (const engine::Node* child : node->children()) {
        if (child->isVisible()) children.PushBack(treeOf(child, alloc), alloc);
    }
    entry.PushBack(children, alloc);
    return entry;
}

void collectLabels(const engine::Node* node, Value& out, Alloc& alloc) {
    if (!node->isVisible()) return;
    std::string text = node->describeText();
    if (auto* label = dynamic_cast<const engine::Label*>(node); label && text.empty()) text = label->string();
    bool drawn = false;
    // Children below zero draw before their parent.
    for (const engine::Node* child : node->children()) {
        // The node's own text goes in before its first child at z 0 or above: with children at -1,
        // 0 and 2 the order is -1, own text, 0, 2. This relies on children() being ordered by z.
        if (child->localZOrder() >= 0 && !drawn) {
            if (!text.empty()) out.PushBack(Value(text.c_str(), alloc), alloc);
            drawn = true;
        }
        collectLabels(child, out, alloc);
    }
    if (!drawn && !text.empty()) out.PushBack(Value(text.c_str(), alloc), alloc);
}

}  // namespace

rapidjson::Document buildDump(const GameHooks& hooks, bool takeSounds, const std::string& only) {
    engine::Director& director = engine::Director::instance();
    auto wanted = [&only](const char* field) { return only.empty() || only == field; };
    rapidjson::Document doc;
    doc.SetObject();
    Alloc& alloc = doc.GetAllocator();

    doc.AddMember("frame", Value(static_cast<uint64_t>(director.frameCount())), alloc);
    doc.AddMember("scene", Value(sceneName().c_str(), alloc), alloc);

    Value globals(rapidjson::kObjectType);
    Value window(rapidjson::kArrayType);
    window.PushBack(director.winSize().width, alloc);
    window.PushBack(director.winSize().height, alloc);
    globals.AddMember("window", window, alloc);
    doc.AddMember("globals", globals, alloc);
    doc.AddMember("game", Value(), alloc);
    doc.AddMember("record", Value(), alloc);
    Value popups(rapidjson::kArrayType);
    if (wanted("popups")) collectPopups(popups, alloc);
    doc.AddMember("popups", popups, alloc);

    Value labels(rapidjson::kArrayType);
    if (wanted("labels")) {
        if (director.runningScene()) collectLabels(director.runningScene(), labels, alloc);
        if (director.topLayer()) collectLabels(director.topLayer(), labels, alloc);
    }
    doc.AddMember("labels", labels, alloc);

    Value sounds(rapidjson::kArrayType);
    auto& audio = engine::AudioEngine::instance();
    // Taking overrides only: the records are emptied whichever field was named. Otherwise played()
    // is read and a polled sound stays for the next dump.
    if (takeSounds || wanted("sounds")) {
        for (const std::string& s : takeSounds ? audio.takePlayed() : audio.played()) {
            sounds.PushBack(Value(s.c_str(), alloc), alloc);
        }
    }
    doc.AddMember("sounds", sounds, alloc);

    Value toasts(rapidjson::kArrayType);
    if (hooks.toasts && (takeSounds || wanted("toasts"))) {
        for (const std::string& t : hooks.toasts(takeSounds)) toasts.PushBack(Value(t.c_str(), alloc), alloc);
    }
    doc.AddMember("toasts", toasts, alloc);

    Value tree(rapidjson::kArrayType);
    if (wanted("tree")) {
        if (director.runningScene()) tree.PushBack(treeOf(director.runningScene(), alloc), alloc);
        if (director.topLayer()) tree.PushBack(treeOf(director.topLayer(), alloc), alloc);
    }
    doc.AddMember("tree", tree, alloc);

    // The hook is not told about only, so it runs in full on each poll of until as well.
    if (hooks.addToDump) hooks.addToDump(doc, alloc);
    return doc;
}

std::string toJsonLine(const rapidjson::Value& value) {
    return base::jsonText(value);
}

// For "globals.window.0" the steps are member globals, member window, index 0. An unknown member,
// an index past the end or a path that goes on below a plain value gives nullptr. The pointer
// returned leads into root and is good only while root lives unchanged.
const rapidjson::Value* lookup(const rapidjson::Value& root, const std::string& path) {
    const rapidjson::Value* at = &root;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t dot = path.find('.', begin);
        std::string part = path.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        if (at->IsObject()) {
            auto member = at->FindMember(part.c_str());
            if (member == at->MemberEnd()) return nullptr;
            at = &member->value;
        } else if (at->IsArray()) {
            unsigned index = 0;
            if (!base::parseNumber(part, index) || index >= at->Size()) return nullptr;
            at = &(*at)[index];
        } else {
            return nullptr;
        }
        if (dot == std::string::npos) break;
        begin = dot + 1;
    }
    return at;
}

// A string is returned without JSON quotes and by its stored length, so an embedded zero does not
// cut it short.
std::string plainText(const rapidjson::Value& value) {
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
    return toJsonLine(value);
}

}  // namespace desktop
