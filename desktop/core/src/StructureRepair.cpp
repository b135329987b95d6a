/*
 * Brings the structure of the open database into line with a reference database. RepairStructure
 * walks the reference tables: it creates a missing one or syncs the fields of an existing one,
 * then syncs indexes, and handles relations once all tables are done. Items are matched by name,
 * and the steps are logged through Report. Tables that exist only in the open database are left
 * alone.
 */
#include "core/ProgramDatabase.h"

#include <cmath>

namespace qvx {

void TXNV_Database::RepairStructure(TXNV_Database& Reference, const progress::Report& OnProgress) {
    const std::vector<dao::TableDef> refTables = Reference.Database().TableDefs();
    const size_t n = refTables.size();
    for (size_t i = 0; i < n; ++i) {
        const dao::TableDef& ref = refTables[i];
        // Tables with any attribute bit set, which in DAO marks system, hidden or linked ones, are
        // passed over but still count towards the progress.
        if (ref.attributes == 0) {
            auto target = db_->GetTableDef(ref.name);
            if (!target)
                RecreateTable(ref);
            else
                SyncFields(ref, *target);
            // The definition is read again because the step above may have created the table or
            // changed its fields. A table just recreated has got no indexes yet, so they are added
            // here.
            auto again = db_->GetTableDef(ref.name);
            if (again) SyncIndexes(ref, *again);
        }
        if (OnProgress) {
            // The share of the nearest whole percent; the answer is not read.
            const double percent = std::nearbyint(static_cast<double>(i + 1) * 100.0 / static_cast<double>(n));
            OnProgress(percent / 100.0, "Processing " + ref.name);
        }
    }
    // Relations come last because they need the tables, fields and indexes on both sides to be in
    // place.
    SyncRelations(Reference.Database().Relations(), db_->Relations());
}

// Copies only name, attributes and fields; indexes and relations follow in later steps. An
// exception from AppendTableDef is not caught here and ends the repair, unlike failures in the
// sync methods.
void TXNV_Database::RecreateTable(const dao::TableDef& Ref) {
    dao::TableDef def;
    def.name = Ref.name;
    def.attributes = Ref.attributes;
    Report("Table %s - recreated", Ref.name);
    for (dao::FieldDef f : Ref.fields) {
        f.allowZeroLength = f.type == dao::dbText || f.type == dao::dbMemo;
        def.fields.push_back(f);
        Report("  Field %s/%s was restored", f.name, Ref.name);
    }
    db_->AppendTableDef(def);
}

void TXNV_Database::SyncFields(const dao::TableDef& Ref, const dao::TableDef& Target) {
    // The test reads k before lowering it, so the body sees size - 1 down to 0, and an empty list
    // skips the loop. Target is a copy taken earlier, so deletions do not shift its entries.
    for (size_t k = Target.fields.size(); k-- > 0;) {
        const std::string& name = Target.fields[k].name;
        if (Ref.Field(name)) continue;
        // Each change has its own try block: a field that cannot be deleted, for instance because
        // an index uses it, is reported and the rest still get their turn.
        try {
            db_->DeleteField(Target.name, name);
            Report("  Field %s/%s was deleted", name, Ref.name);
        } catch (const std::exception& e) {
            Report("  Can't delete field %s/%s : %s", name, Ref.name, std::string(e.what()));
        }
    }
    for (const dao::FieldDef& rf : Ref.fields) {
        const dao::FieldDef* tf = Target.Field(rf.name);
        if (tf) {
            try {
                // Starts from the existing field, so its type and whatever is not assigned below
                // stay as they are. A field whose type differs from the reference is therefore not
                // converted.
                dao::FieldDef f = *tf;
                f.attributes = rf.attributes;
                f.defaultValue = rf.defaultValue;
                f.ordinalPosition = rf.ordinalPosition;
                f.required = rf.required;
                f.validationRule = rf.validationRule;
                f.validationText = rf.validationText;
                // Text and memo fields must accept empty strings whatever the reference says; the
                // same rule holds for fields created anew.
                if (f.type == dao::dbText || f.type == dao::dbMemo) f.allowZeroLength = true;
                bool differs = f.attributes != tf->attributes || f.defaultValue != tf->defaultValue ||
                               f.ordinalPosition != tf->ordinalPosition || f.required != tf->required ||
                               f.validationRule != tf->validationRule || f.validationText != tf->validationText ||
                               f.allowZeroLength != tf->allowZeroLength;
                // Writing only on a real difference keeps a second run over a repaired table from
                // altering its fields again.
                if (differs) db_->SetFieldProperties(Target.name, f);
            } catch (const std::exception& e) {
                Report("  Can't change attributes of field %s/%s : %s", rf.name, Ref.name, std::string(e.what()));
            }
            continue;
        }
        try {
            dao::FieldDef f = rf;
            f.allowZeroLength = f.type == dao::dbText || f.type == dao::dbMemo;  // other types have no such property
            db_->AppendField(Target.name, f);
            Report("  Field %s/%s was restored", rf.name, Ref.name);
        } catch (const std::exception& e) {
            Report("  Can't create field %s/%s : %s", rf.name, Ref.name, std::string(e.what()));
        }
    }
}

void TXNV_Database::SyncIndexes(const dao::TableDef& Ref, const dao::TableDef& Target) {
    for (size_t k = Target.indexes.size(); k-- > 0;) {
        const std::string& name = Target.indexes[k].name;
        // Only the name is compared here and below, so an index with the same name but other
        // fields is left unchanged.
        if (Ref.Index(name)) continue;
        try {
            db_->DeleteIndex(Target.name, name);
            Report("  Index %s/%s was deleted", name, Ref.name);
        } catch (const std::exception& e) {
            Report("  Can't delete index %s/%s : %s", name, Ref.name, std::string(e.what()));
        }
    }
    for (const dao::IndexDef& ri : Ref.indexes) {
        // A foreign index belongs to a relation, and the engine makes it when SyncRelations
        // appends that relation.
        if (ri.foreign || Target.Index(ri.name)) continue;
        try {
            dao::IndexDef ix = ri;
            db_->AppendIndex(Target.name, ix);
            Report("  Index %s/%s was restored", ri.name, Ref.name);
        } catch (const std::exception& e) {
            Report("  Can't restore index %s/%s : %s", ri.name, Ref.name, std::string(e.what()));
        }
    }
}

// Works from two lists read beforehand and compares names only, so a relation with a known name
// but other fields is kept. Surplus relations go first, then missing ones are added; a failure is
// reported and does not stop the rest.
void TXNV_Database::SyncRelations(const std::vector<dao::RelationDef>& Ref, const std::vector<dao::RelationDef>& Target) {
    auto has = [](const std::vector<dao::RelationDef>& v, const std::string& name) {
        for (const auto& r : v)
            if (dao::NamesEqual(r.name, name)) return true;
        return false;
    };
    for (size_t k = Target.size(); k-- > 0;) {
        if (has(Ref, Target[k].name)) continue;
        try {
            db_->DeleteRelation(Target[k].name);
            Report("  Relation %s was deleted", Target[k].name);
        } catch (const std::exception& e) {
            Report("  Can't delete relation %s : %s", Target[k].name, std::string(e.what()));
        }
    }
    for (const auto& r : Ref) {
        if (has(Target, r.name)) continue;
        try {
            db_->AppendRelation(r);
            Report("  Relation %s was restored", r.name);
        } catch (const std::exception& e) {
            Report("  Can't restore relation %s : %s", r.name, std::string(e.what()));
        }
    }
}

}  // namespace qvx
