!INSERT INTO t VALUES ('it''s \' ; x');# end
SELECT "a;b", `c;d` FROM t -- x
;/*!40101 SET NAMES utf8 */;
/*M!100100 SET x=1*/;SELECT 2