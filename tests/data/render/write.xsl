<?xml version="1.0"?>
<!-- Tries to write the file named by $out (creating its directory). -->
<xsl:stylesheet version="1.1" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:param name="out"/>
  <xsl:template match="/">
    <xsl:document href="{$out}" method="text">written</xsl:document>
    <done/>
  </xsl:template>
</xsl:stylesheet>
