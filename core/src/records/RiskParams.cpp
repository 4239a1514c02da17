// The device-facts record and its one field table, which keeps the order of
// the login command's "risk_params" attributes and the mapping from the
// application's boundary record in a single place.
#include "records/RiskParams.h"

namespace kocore {

namespace {
RiskParams::Field makeField(const char* name, std::string RiskParams::*member,
                            const char* risk_params::*source) {
    return RiskParams::Field{name, member, source};
}
}  // namespace

#define KO_RISK_FIELD(name) makeField(#name, &RiskParams::name, &risk_params::name)

const std::array<RiskParams::Field, RiskParams::kFieldCount>& RiskParams::fields() {
    static const std::array<Field, kFieldCount> table = {
        KO_RISK_FIELD(model),       KO_RISK_FIELD(imei),        KO_RISK_FIELD(mac),
        KO_RISK_FIELD(device_sn),   KO_RISK_FIELD(cpu),         KO_RISK_FIELD(mem_size),
        KO_RISK_FIELD(disk_size),   KO_RISK_FIELD(storage),     KO_RISK_FIELD(os_version),
        KO_RISK_FIELD(file_system), KO_RISK_FIELD(app_version), KO_RISK_FIELD(sdk_version),
        KO_RISK_FIELD(wifi),        KO_RISK_FIELD(ip),          KO_RISK_FIELD(cuid),
        KO_RISK_FIELD(z),           KO_RISK_FIELD(idfa),        KO_RISK_FIELD(idfv),
        KO_RISK_FIELD(m),           KO_RISK_FIELD(lal),         KO_RISK_FIELD(wifi_ssid),
        KO_RISK_FIELD(wifi_bssid),  KO_RISK_FIELD(lt),          KO_RISK_FIELD(brand),
        KO_RISK_FIELD(vc),          KO_RISK_FIELD(to),          KO_RISK_FIELD(vw),
        KO_RISK_FIELD(mf),          KO_RISK_FIELD(net),         KO_RISK_FIELD(reso),
        KO_RISK_FIELD(size),
    };
    return table;
}

#undef KO_RISK_FIELD

RiskParams RiskParams::fromRecord(const risk_params& record) {
    RiskParams params;
    for (const Field& field : fields()) {
        const char* text = record.*field.source;
        params.*field.member = text ? text : "";
    }
    return params;
}

}  // namespace kocore
