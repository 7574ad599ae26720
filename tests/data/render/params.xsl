<?xml version="1.0"?>
<!-- Echoes its parameters and one value of the configuration. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" indent="no"/>
  <xsl:param name="title" select="'untitled'"/>
  <xsl:param name="note" select="'none'"/>
  <xsl:template match="/">
    <page>
      <title><xsl:value-of select="$title"/></title>
      <note><xsl:value-of select="$note"/></note>
      <name><xsl:value-of select="config/system/name"/></name>
    </page>
  </xsl:template>
</xsl:stylesheet>
