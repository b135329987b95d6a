#include "HelpDeskWire.h"

#include <stdexcept>

namespace corvane::help_desk::wire {

namespace {

ns::xHelpDeskServiceNS2__item* Item(soap* c, const xHelpDeskServiceType__item& from) {
    auto* to = Need(ns::soap_new_xHelpDeskServiceNS2__item(c));
    to->name = Out(from.name);
    to->value = Out(from.value);
    to->status = static_cast<ns::xHelpDeskServiceNS2__status>(from.status);
    return to;
}

void Items(soap* c, const list<xHelpDeskServiceType__item>& from, std::vector<ns::xHelpDeskServiceNS2__item*>& to) {
    for (const auto& entry : from) to.push_back(Item(c, entry));
}

// Only a chart with points is sent.
ns::xHelpDeskServiceNS2__chart* Chart(soap* c, const xHelpDeskServiceType__chart& from) {
    if (from.values.value.empty()) return nullptr;
    auto* to = Need(ns::soap_new_xHelpDeskServiceNS2__chart(c));
    to->name = Out(from.name);
    to->values = Need(ns::soap_new_xHelpDeskServiceNS2__chartvalues(c));
    for (const auto& point : from.values.value) {
        auto* value = Need(ns::soap_new_xHelpDeskServiceNS2__chartvalue(c));
        value->x = Out(point.x);
        value->y = Out(point.y);
        to->values->value.push_back(value);
    }
    return to;
}

ns::xHelpDeskServiceNS2__items* ItemList(soap* c, const list<xHelpDeskServiceType__item>& from) {
    auto* to = Need(ns::soap_new_xHelpDeskServiceNS2__items(c));
    Items(c, from, to->item);
    return to;
}

template <typename Holder>
Holder* HolderOf(soap* c, const list<xHelpDeskServiceType__item>& from, Holder* (*make)(soap*, int)) {
    if (from.empty()) return nullptr;
    auto* to = Need(make(c, -1));
    to->items = ItemList(c, from);
    return to;
}

ns::xHelpDeskServiceNS2__statesnapshot* Snapshot(soap* c, const xHelpDeskServiceType__statesnapshot& from) {
    const auto& battery = from.battery.items.item;
    const auto& environment = from.environment.items.item;
    if (from.settings.items.item.empty() && from.options.option.empty() && from.versions.version.empty() &&
        from.hardware.items.item.empty() && from.software.items.item.empty() && battery.empty() && environment.empty())
        return nullptr;
    auto* to = Need(ns::soap_new_xHelpDeskServiceNS2__statesnapshot(c));
    to->settings = HolderOf(c, from.settings.items.item, &ns::soap_new_xHelpDeskServiceNS2__settings);
    if (!from.versions.version.empty()) {
        to->versions = Need(ns::soap_new_xHelpDeskServiceNS2__versions(c));
        Items(c, from.versions.version, to->versions->version);
    }
    to->hardware = HolderOf(c, from.hardware.items.item, &ns::soap_new_xHelpDeskServiceNS2__hardware);
    to->software = HolderOf(c, from.software.items.item, &ns::soap_new_xHelpDeskServiceNS2__hardware);
    if (!from.options.option.empty()) {
        to->options = Need(ns::soap_new_xHelpDeskServiceNS2__options(c));
        for (const auto& entry : from.options.option) {
            auto* option = Need(ns::soap_new_xHelpDeskServiceNS2__option(c));
            option->name = Out(entry.name);
            option->current = Out(entry.current);
            option->purchased = Out(entry.purchased);
            option->leased = Out(entry.leased);
            option->datestr = Out(entry.datestr);
            to->options->option.push_back(option);
        }
    }
    if (!battery.empty()) {
        to->battery = Need(ns::soap_new_xHelpDeskServiceNS2__battery(c));
        to->battery->items = Need(ns::soap_new_xHelpDeskServiceNS2__batitems(c));
        for (const auto& entry : battery) {
            auto* item = Need(ns::soap_new_xHelpDeskServiceNS2__batitem(c));
            item->name = Out(entry.name);
            item->value = Out(entry.value);
            item->status = static_cast<ns::xHelpDeskServiceNS2__status>(entry.status);
            item->chart = Chart(c, entry.chart);
            to->battery->items->item.push_back(item);
        }
    }
    if (!environment.empty()) {
        to->environment = Need(ns::soap_new_xHelpDeskServiceNS2__environment(c));
        to->environment->items = Need(ns::soap_new_xHelpDeskServiceNS2__envitems(c));
        for (const auto& entry : environment) {
            auto* item = Need(ns::soap_new_xHelpDeskServiceNS2__envitem(c));
            item->name = Out(entry.name);
            item->chart = Chart(c, entry.chart);
            if (!entry.values.value.empty()) {
                item->values = Need(ns::soap_new_xHelpDeskServiceNS2__envvalues(c));
                Items(c, entry.values.value, item->values->value);
            }
            to->environment->items->item.push_back(item);
        }
    }
    return to;
}

// Inbound entries: null entries of a reply list (nil elements) are skipped.
void ReadItems(const std::vector<ns::xHelpDeskServiceNS2__item*>& from, list<xHelpDeskServiceType__item>& to) {
    for (const auto* entry : from) {
        if (!entry) continue;
        xHelpDeskServiceType__item item;
        item.name = In(entry->name);
        item.value = In(entry->value);
        item.status = entry->status;
        to.push_back(item);
    }
}

void ReadChart(const ns::xHelpDeskServiceNS2__chart* from, xHelpDeskServiceType__chart& to) {
    to = xHelpDeskServiceType__chart();
    if (!from) return;
    to.name = In(from->name);
    if (!from->values) return;
    for (const auto* point : from->values->value) {
        if (!point) continue;
        xHelpDeskServiceType__chartvalue value;
        value.x = In(point->x);
        value.y = In(point->y);
        to.values.value.push_back(value);
    }
}

void ReadSnapshot(const ns::xHelpDeskServiceNS2__statesnapshot& from, xHelpDeskServiceType__statesnapshot& to) {
    if (from.settings && from.settings->items) ReadItems(from.settings->items->item, to.settings.items.item);
    if (from.versions) ReadItems(from.versions->version, to.versions.version);
    if (from.hardware && from.hardware->items) ReadItems(from.hardware->items->item, to.hardware.items.item);
    if (from.software && from.software->items) ReadItems(from.software->items->item, to.software.items.item);
    if (from.options) {
        for (const auto* entry : from.options->option) {
            if (!entry) continue;
            xHelpDeskServiceType__option option;
            option.name = In(entry->name);
            option.current = In(entry->current);
            option.purchased = In(entry->purchased);
            option.leased = In(entry->leased);
            option.datestr = In(entry->datestr);
            to.options.option.push_back(option);
        }
    }
    if (from.battery && from.battery->items) {
        for (const auto* entry : from.battery->items->item) {
            if (!entry) continue;
            xHelpDeskServiceType__batitem item;
            item.name = In(entry->name);
            item.value = In(entry->value);
            item.status = entry->status;
            ReadChart(entry->chart, item.chart);
            to.battery.items.item.push_back(item);
        }
    }
    if (from.environment && from.environment->items) {
        for (const auto* entry : from.environment->items->item) {
            if (!entry) continue;
            xHelpDeskServiceType__envitem item;
            item.name = In(entry->name);
            ReadChart(entry->chart, item.chart);
            if (entry->values) ReadItems(entry->values->value, item.values.value);
            to.environment.items.item.push_back(item);
        }
    }
}

}  // namespace

ns::xHelpDeskServiceNS2__HelpDeskService* Identity(soap* c, const xHelpDeskServiceType__HelpDeskService& from) {
    auto* to = Need(ns::soap_new_xHelpDeskServiceNS2__HelpDeskService(c));
    to->machineid = Out(from.machineid);
    to->ProductUUID = Out(from.ProductUUID);
    return to;
}

ns::xHelpDeskServiceNS2__message* Message(soap* c, const xHelpDeskServiceType__message& from) {
    auto* to = Need(ns::soap_new_xHelpDeskServiceNS2__message(c));
    to->id = Out(from.id);
    to->createts = Out(from.createts);
    to->type = Out(from.type);
    to->text = Out(from.text);
    to->receivername = Out(from.receivername);
    const auto& owner = from.owner;
    if (!owner.id.empty() || !owner.firstname.empty() || !owner.lastname.empty()) {
        to->owner = Need(ns::soap_new_xHelpDeskServiceNS2__user(c));
        to->owner->id = Out(owner.id);
        to->owner->firstname = Out(owner.firstname);
        to->owner->lastname = Out(owner.lastname);
    }
    to->statesnapshot = Snapshot(c, from.statesnapshot);
    return to;
}

bool Attachments(soap* c, const list<xHelpDeskServiceType__FileAttachment>& from,
                 std::vector<ns::xHelpDeskServiceNS2__FileAttachment*>& to) {
    bool content = false;
    for (const auto& entry : from) {
        // A negative byte count would go out as a huge DIME record length.
        if (entry.data.size < 0) throw std::invalid_argument("Attachment \"" + Out(entry.name) + "\" has a negative size");
        auto* attachment = Need(ns::soap_new_xHelpDeskServiceNS2__FileAttachment(c));
        attachment->name = Out(entry.name);
        attachment->create_date = Out(entry.create_date);
        attachment->length = Out(entry.length);
        attachment->uuid = Out(entry.uuid);
        attachment->type = Out(entry.type);
        auto& data = attachment->data;
        data.__ptr = reinterpret_cast<unsigned char*>(Need(soap_strdup(c, entry.data.ptr.c_str())));
        data.__size = entry.data.size;
        data.id = Need(soap_strdup(c, entry.data.id.c_str()));
        data.type = Need(soap_strdup(c, entry.data.type.c_str()));
        data.options = nullptr;
        // Every such binary goes as a DIME reference, so any one of them
        // (whatever its size) needs the DIME message.
        content = true;
        to.push_back(attachment);
    }
    return content;
}

void Read(const ns::xHelpDeskServiceNS2__message& from, xHelpDeskServiceType__message& to) {
    to.id = In(from.id);
    to.createts = In(from.createts);
    to.type = In(from.type);
    to.text = In(from.text);
    to.receivername = In(from.receivername);
    if (from.owner) {
        to.owner.id = In(from.owner->id);
        to.owner.firstname = In(from.owner->firstname);
        to.owner.lastname = In(from.owner->lastname);
    }
    if (from.statesnapshot) ReadSnapshot(*from.statesnapshot, to.statesnapshot);
}

void Read(const ns::xHelpDeskServiceNS2__conversation& from, xHelpDeskServiceType__conversation& to) {
    to.id = In(from.id);
    to.subject = In(from.subject);
    to.createts = In(from.createts);
    to.stage = In(from.stage);
    to.communitysend = In(from.communitysend);
    to.communityreceive = In(from.communityreceive);
    to.messages.message.clear();
    if (!from.messages) return;
    for (const auto* entry : from.messages->message) {
        if (!entry) continue;
        xHelpDeskServiceType__message message;
        Read(*entry, message);
        to.messages.message.push_back(message);
    }
}

}  // namespace corvane::help_desk::wire
