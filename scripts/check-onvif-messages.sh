#!/usr/bin/env bash
# By-hand check that the ONVIF messages on the wire are schema-valid: runs the fake device's tests with envelope
# capture on and validates every captured Body child with Xerces-C against the public ONVIF schemas; the event
# sources' tests add the events, metadata and analytics operations, the analytics channel's tests the analytics
# modules and rules, the recordings' tests the event search and replay. The metadata-stream fixtures are validated
# too. The ver10 PTZ, imaging and analytics-module twins have no schema of their own: their elements are checked
# against the ver20 ones they copy.
#
#   scripts/check-onvif-messages.sh [onvif reference folder]   (default: ../shared/onvif beside the checkout)
#
# The reference set is read from its folder and copied into a scratch folder of the test build; nothing of it
# enters the source tree. Needs a built test tree (scripts/test.sh), xsltproc and SAX2Count (libxerces-c-samples).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
reference="${1:-$root/../shared/onvif}"
build="${ORLAN_TEST_BUILD:-$root/build/test}"
[[ -d "$reference/ver10" ]] || { echo "ONVIF reference set not found at $reference" >&2; exit 2; }
tests="$build/drivers/onvif/tests/fakedevice/tests/onvif_fakedevice_tests"
# The channels' tests: the video channel's drive the encoder, video source and imaging operations; the event
# sources' the pull-point subscriptions, metadata and analytics configurations; the analytics channel's configuration
# the ver10 module and ver20 rule operations. Each is run with the filter of its own suites.
channels="$build/drivers/onvif/tests/onvif_channel_tests"
# The PTZ channel's and the I/O device's tests drive the moves, presets, tours, focus and relays of both versions.
ptz="$build/drivers/onvif/tests/onvif_ptz_tests"
# The audio channels' roads drive the audio source, encoder, output and decoder operations.
audio="$build/drivers/onvif/tests/onvif_media_tests"
# The brand video channel's catalogue and the brand autodetect drive the brand world: the Media2 option texts,
# multicast, and the exposure, focus, IR cut, WDR and white balance parts of the imaging settings and options.
brand="$build/drivers/norvane/tests/norvane_tests"
# The recordings' tests drive the event search, recording information and replay operations.
recordings="$build/drivers/onvif/tests/onvif_media_tests"
for t in "$tests" "$channels" "$ptz" "$audio" "$brand" "$recordings"; do
    [[ -x "$t" ]] || { echo "build the test tree first: $t is missing" >&2; exit 2; }
done
for tool in xsltproc SAX2Count; do
    command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/install-deps.sh --test)" >&2; exit 2; }
done

work="$build/onvif-schema-check"
schemas="$work/schemas"
capture="$work/capture"
bodies="$work/bodies"
rm -rf "$work"
mkdir -p "$schemas" "$capture" "$bodies"
cp -r "$reference/ver10" "$reference/ver20" "$reference/imports" "$schemas/"

# Stand-ins for the three W3C schemas that onvif.xsd imports by https URL.
cat > "$schemas/imports/xmlmime.xsd" <<'EOF'
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="http://www.w3.org/2005/05/xmlmime">
  <xs:attribute name="contentType" type="xs:string"/>
  <xs:attribute name="expectedContentTypes" type="xs:string"/>
</xs:schema>
EOF
cat > "$schemas/imports/soap-envelope.xsd" <<'EOF'
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="http://www.w3.org/2003/05/soap-envelope">
  <xs:complexType name="Envelope"><xs:sequence><xs:any processContents="lax" minOccurs="0" maxOccurs="unbounded"/></xs:sequence></xs:complexType>
  <xs:complexType name="Fault"><xs:sequence><xs:any processContents="lax" minOccurs="0" maxOccurs="unbounded"/></xs:sequence></xs:complexType>
</xs:schema>
EOF
cat > "$schemas/imports/xop-include.xsd" <<'EOF'
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="http://www.w3.org/2004/08/xop/include">
  <xs:element name="Include"><xs:complexType><xs:attribute name="href" type="xs:anyURI" use="required"/></xs:complexType></xs:element>
</xs:schema>
EOF

# URL imports point at the local copies.
imports="$schemas/imports"
find "$schemas" \( -name '*.xsd' -o -name '*.wsdl' \) -print0 | xargs -0 sed -i \
    -e "s#\"http://docs.oasis-open.org/wsn/\([a-z0-9-]*\.\(xsd\|wsdl\)\)\"#\"$imports/\1\"#g" \
    -e "s#\"http://docs.oasis-open.org/wsrf/\([a-z0-9-]*\.\(xsd\|wsdl\)\)\"#\"$imports/\1\"#g" \
    -e "s#\"http://www.w3.org/2005/08/addressing/ws-addr.xsd\"#\"$imports/ws-addr.xsd\"#g" \
    -e "s#\"http://www.w3.org/200[19]/[0-9/]*xml.xsd\"#\"$imports/xml.xsd\"#g" \
    -e "s#\"https://www.w3.org/2005/05/xmlmime\"#\"$imports/xmlmime.xsd\"#g" \
    -e "s#\"https://www.w3.org/2003/05/soap-envelope\"#\"$imports/soap-envelope.xsd\"#g" \
    -e "s#\"https://www.w3.org/2004/08/xop/include\"#\"$imports/xop-include.xsd\"#g"

# The schema embedded in each WSDL, written beside it so its relative imports still resolve.
cat > "$work/schema-of-wsdl.xsl" <<'EOF'
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xsl:output method="xml"/>
  <xsl:template match="/"><xsl:copy-of select="/wsdl:definitions/wsdl:types/xs:schema[1]"/></xsl:template>
</xsl:stylesheet>
EOF
declare -A wsdl=(
    [http://www.onvif.org/ver10/device/wsdl]=ver10/device/wsdl/devicemgmt.wsdl
    [http://www.onvif.org/ver10/media/wsdl]=ver10/media/wsdl/media.wsdl
    [http://www.onvif.org/ver20/media/wsdl]=ver20/media/wsdl/media.wsdl
    [http://www.onvif.org/ver10/deviceIO/wsdl]=ver10/deviceio.wsdl
    [http://www.onvif.org/ver20/imaging/wsdl]=ver20/imaging/wsdl/imaging.wsdl
    [http://www.onvif.org/ver20/ptz/wsdl]=ver20/ptz/wsdl/ptz.wsdl
    [http://www.onvif.org/ver10/events/wsdl]=ver10/events/wsdl/event.wsdl
    [http://www.onvif.org/ver20/analytics/wsdl]=ver20/analytics/wsdl/analytics.wsdl
    [http://www.onvif.org/ver10/search/wsdl]=ver10/search.wsdl
    [http://www.onvif.org/ver10/replay/wsdl]=ver10/replay.wsdl
)
locations="http://www.onvif.org/ver10/schema $schemas/ver10/schema/onvif.xsd"
locations+=" http://docs.oasis-open.org/wsn/b-2 $imports/b-2.xsd"
for ns in "${!wsdl[@]}"; do
    src="$schemas/${wsdl[$ns]}"
    xsltproc -o "$src.xsd" "$work/schema-of-wsdl.xsl" "$src"
    locations+=" $ns $src.xsd"
done

# Capture: every envelope the fake receives or sends during its tests and the video, PTZ, audio, brand and analytics
# channels'.
userns=()
[[ "$(id -u)" -ne 0 ]] && userns=(--map-root-user)
unshare --net "${userns[@]}" -- bash -c \
    'ip link set lo up; ONVIF_FAKE_CAPTURE="$1" "$2" --gtest_brief=1 && ONVIF_FAKE_CAPTURE="$1" "$3" --gtest_brief=1 \
         --gtest_filter="EncoderOptions.*:VideoChannel.*:VideoSettings.*:MediaServices/*" &&
     ONVIF_FAKE_CAPTURE="$1" "$3" --gtest_brief=1 \
         --gtest_filter="*ProfilePreparation*:*PullPoint*:OnvifAnalyticsConfiguration.*" &&
     ONVIF_FAKE_CAPTURE="$1" "$4" --gtest_brief=1 &&
     ONVIF_FAKE_CAPTURE="$1" "$5" --gtest_brief=1 --gtest_filter="AudioRoad.*" &&
     ONVIF_FAKE_CAPTURE="$1" "$6" --gtest_brief=1 --gtest_filter="*NorvaneVideoSource*:*NorvaneAutodetect*"' \
    bash "$capture" "$tests" "$channels" "$ptz" "$audio" "$brand" > "$work/tests.log" 2>&1 ||
    { cat "$work/tests.log"; echo "the fake's tests failed" >&2; exit 1; }
unshare --net "${userns[@]}" -- bash -c \
    'ip link set lo up; ONVIF_FAKE_CAPTURE="$1" "$2" --gtest_brief=1 --gtest_filter="RecordingSearch.*:RecordingPlayback.*"' \
    bash "$capture" "$recordings" >> "$work/tests.log" 2>&1 ||
    { cat "$work/tests.log"; echo "the recordings' tests failed" >&2; exit 1; }

# Each Body child becomes a document of its own with the schema locations attached. Children in namespaces that
# the reference set has no schema for (faults) are counted, not checked; the ver10 PTZ, imaging and analytics-module
# twins are moved into the ver20 namespaces first.
known=" http://www.onvif.org/ver10/schema http://docs.oasis-open.org/wsn/b-2 ${!wsdl[*]} "
known+=" http://www.onvif.org/ver10/ptz/wsdl http://www.onvif.org/ver10/imaging/wsdl http://www.onvif.org/ver10/analytics/wsdl "
cat > "$work/body-children.xsl" <<'EOF'
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:exsl="http://exslt.org/common"
                extension-element-prefixes="exsl">
  <xsl:param name="out"/>
  <xsl:param name="locations"/>
  <xsl:param name="known"/>
  <xsl:template match="/">
    <xsl:for-each select="/*[local-name()='Envelope']/*[local-name()='Body']/*[contains($known, concat(' ', namespace-uri(), ' '))]">
      <exsl:document href="{concat($out, '-', position(), '.xml')}" method="xml">
        <xsl:apply-templates select=".">
          <xsl:with-param name="root" select="true()"/>
        </xsl:apply-templates>
      </exsl:document>
    </xsl:for-each>
  </xsl:template>
  <!-- A copy, with the ver10 PTZ, imaging and analytics-module twins renamed into the ver20 namespaces they copy. -->
  <xsl:template match="*">
    <xsl:param name="root" select="false()"/>
    <xsl:variable name="ns">
      <xsl:choose>
        <xsl:when test="namespace-uri()='http://www.onvif.org/ver10/ptz/wsdl'">http://www.onvif.org/ver20/ptz/wsdl</xsl:when>
        <xsl:when test="namespace-uri()='http://www.onvif.org/ver10/imaging/wsdl'">http://www.onvif.org/ver20/imaging/wsdl</xsl:when>
        <xsl:when test="namespace-uri()='http://www.onvif.org/ver10/analytics/wsdl'">http://www.onvif.org/ver20/analytics/wsdl</xsl:when>
        <xsl:otherwise><xsl:value-of select="namespace-uri()"/></xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:element name="{local-name()}" namespace="{$ns}">
      <xsl:copy-of select="namespace::*[not(.='http://www.onvif.org/ver10/ptz/wsdl' or .='http://www.onvif.org/ver10/imaging/wsdl' or .='http://www.onvif.org/ver10/analytics/wsdl')]"/>
      <xsl:copy-of select="@*"/>
      <xsl:if test="$root">
        <xsl:attribute name="xsi:schemaLocation" namespace="http://www.w3.org/2001/XMLSchema-instance">
          <xsl:value-of select="$locations"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:apply-templates select="node()"/>
    </xsl:element>
  </xsl:template>
  <xsl:template match="text()|comment()"><xsl:copy/></xsl:template>
</xsl:stylesheet>
EOF
cat > "$work/unchecked.xsl" <<'EOF'
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:param name="known"/>
  <xsl:template match="/">
    <xsl:value-of select="count(/*[local-name()='Envelope']/*[local-name()='Body']/*[not(contains($known, concat(' ', namespace-uri(), ' ')))])"/>
  </xsl:template>
</xsl:stylesheet>
EOF
envelopes=0
for f in "$capture"/*.xml; do
    [[ -s "$f" ]] || continue
    envelopes=$((envelopes + 1))
    xsltproc --stringparam out "$bodies/$(basename "$f" .xml)" --stringparam locations "$locations" \
        --stringparam known "$known" \
        "$work/body-children.xsl" "$f" > /dev/null || echo "not well-formed: $f" >> "$work/failures.log"
done

# The metadata documents: tt:MetadataStream lives in metadatastream.xsd, which onvif.xsd does not include, so a
# scratch schema of the tt namespace includes both.
cat > "$schemas/ver10/schema/tt-with-metadata.xsd" <<'EOF'
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="http://www.onvif.org/ver10/schema"
           elementFormDefault="qualified">
  <xs:include schemaLocation="onvif.xsd"/>
  <xs:include schemaLocation="metadatastream.xsd"/>
</xs:schema>
EOF
metadata="http://www.onvif.org/ver10/schema $schemas/ver10/schema/tt-with-metadata.xsd"
metadata+=" http://docs.oasis-open.org/wsn/b-2 $imports/b-2.xsd"
# A fixture may hold several documents in turn, each beginning a line: each is checked on its own.
for f in "$root"/drivers/onvif/tests/data/metadata/*.xml; do
    awk -v out="$work/split-$(basename "$f" .xml)" '/^<tt:MetadataStream/ { n++ } n { print > (out "-" n ".xml") }' "$f"
done
for f in "$work"/split-*.xml; do
    sed "0,/<tt:MetadataStream /s##<tt:MetadataStream xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"$metadata\" #" \
        "$f" > "$bodies/metadata-$(basename "$f" | sed 's/^split-//')"
done

checked=0
failed=0
for f in "$bodies"/*.xml; do
    [[ -e "$f" ]] || continue
    checked=$((checked + 1))
    out="$(SAX2Count -v=always "$f" 2>&1 || true)"
    if grep -qE "^(Error|Fatal Error|Warning)|Message:" <<< "$out"; then
        failed=$((failed + 1))
        { echo "== $f"; echo "$out"; } >> "$work/failures.log"
    fi
done
unchecked=0
for f in "$capture"/*.xml; do
    [[ -s "$f" ]] || continue
    n="$(xsltproc --stringparam known "$known" "$work/unchecked.xsl" "$f")"
    unchecked=$((unchecked + n))
done
echo "envelopes captured: $envelopes, body elements validated: $checked, invalid: $failed," \
    "without a schema (faults): $unchecked"
if [[ $failed -ne 0 || -s "$work/failures.log" ]]; then
    cat "$work/failures.log"
    exit 1
fi
