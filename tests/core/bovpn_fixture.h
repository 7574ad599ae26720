// Stored objects the branch-office VPN tests build on.
#pragma once

#include <string>

namespace bovpn {

// An IKE action with one transform of the given encryption algorithm.
inline std::string ike_action(const std::string &name, int encryption = 7) {
    return "<ike-action><name>" + name + "</name><mode>0</mode><nat-t-config><nat-t-enabled>1</nat-t-enabled>"
           "<nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port>"
           "<nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>0</pfs><xauth>1</xauth>"
           "<ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>" +
           std::to_string(encryption) +
           "</encryp-algm><auth-algm>4</auth-algm><lifetime>8</lifetime><life-length>0</life-length></member>"
           "</ike-transform></ike-action>";
}

}  // namespace bovpn
